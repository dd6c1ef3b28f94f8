#pragma once
// Driller: turns deposited oil into meteorite, one barrel per cycle.
#include "core/game_controller.hpp"
#include "decor/rotate.hpp"
#include "platform/animation.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace ob {

class Driller_Asteroid final : public Component {
  OB_COMPONENT(Driller_Asteroid)
 public:
  float Spawn_Time = 0;
  AnimationRig* Animator = nullptr;
  Label* Spawn_Time_Text = nullptr;
  int Add_Asteroid_S = 0;  // meteorite per completed cycle, before the boost
  ob::GameController* GameController = nullptr;
  ob::Rotate* Rotate = nullptr;  // the drill's spinner

  void start() override;

  static void reflect(Reflector<Driller_Asteroid>& r);

 private:
  Routine Start_Processing();
  bool paid_ = false;  // a barrel paid for the cycle under way
};

}  // namespace ob
