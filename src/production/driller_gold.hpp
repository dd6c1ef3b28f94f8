#pragma once
// Driller: turns deposited oil into gold, one barrel per cycle.
#include "core/game_controller.hpp"
#include "decor/rotate.hpp"
#include "platform/animation.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace ob {

class Driller_Gold final : public Component {
  OB_COMPONENT(Driller_Gold)
 public:
  float Spawn_Time = 0;
  AnimationRig* Animator = nullptr;
  Label* Spawn_Time_Text = nullptr;
  int Add_Gold = 0;  // gold per completed cycle, before the boost
  ob::GameController* GameController = nullptr;
  ob::Rotate* Rotate = nullptr;  // the drill's spinner

  void start() override;

  static void reflect(Reflector<Driller_Gold>& r);

 private:
  Routine Start_Processing();
  bool paid_ = false;  // a barrel paid for the cycle under way
};

}  // namespace ob
