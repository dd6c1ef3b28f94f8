#pragma once
// A thief's spawner. It lives on an object that stays active, so the thief's
// first call into play and its respawn pauses keep running while the thief's
// own object is switched off.
#include "platform/scene.hpp"

namespace ob {

class Thief_Teleport final : public Component {
  OB_COMPONENT(Thief_Teleport)
 public:
  int Min_Time_Out = 0;  // seconds, included
  int Max_Time_Out = 0;  // seconds, excluded
  GameObject* Thief = nullptr;
  bool Enable_in_Start = false;

  void start() override;

  void Enable_Thief();
  void Send_Enable_Thief(float i);
  // The respawn pause; thieves start it when they vanish.
  void i_Play_Time_Out();

  static void reflect(Reflector<Thief_Teleport>& r);

 private:
  Routine _Enable_Thief(float i);
  Routine Play_Time_Out();
};

// Brings its spawner's thief into play whenever its own object becomes active.
class Enable_thisOnStart final : public Component {
  OB_COMPONENT(Enable_thisOnStart)
 public:
  ob::Thief_Teleport* Thief_Teleport = nullptr;

  void on_enable() override;

  static void reflect(Reflector<Enable_thisOnStart>& r);
};

}  // namespace ob
