#pragma once
// The automatic oil pump: adds a fixed number of barrels to the deposit every
// cycle, needing nothing.
#include "core/game_controller.hpp"
#include "platform/animation.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace ob {

class Oil_Pump_Auto final : public Component {
  OB_COMPONENT(Oil_Pump_Auto)
 public:
  float Spawn_Time = 0;
  AnimationRig* Animator = nullptr;
  Label* Spawn_Time_Text = nullptr;
  int Add_Barrel_S = 0;  // barrels per cycle, before the boost
  ob::GameController* GameController = nullptr;

  void start() override;

  static void reflect(Reflector<Oil_Pump_Auto>& r);

 private:
  Routine Start_Processing();
};

}  // namespace ob
