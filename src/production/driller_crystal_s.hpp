#pragma once
// Driller: turns deposited oil into crystal, one barrel per cycle.
#include "core/game_controller.hpp"
#include "decor/rotate.hpp"
#include "platform/animation.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace ob {

class Driller_Crystal_S final : public Component {
  OB_COMPONENT(Driller_Crystal_S)
 public:
  float Spawn_Time = 0;
  AnimationRig* Animator = nullptr;
  Label* Spawn_Time_Text = nullptr;
  int Add_Crystal_S = 0;  // crystal per completed cycle, before the boost
  ob::GameController* GameController = nullptr;
  ob::Rotate* Rotate = nullptr;  // the drill's spinner

  void start() override;

  static void reflect(Reflector<Driller_Crystal_S>& r);

 private:
  Routine Start_Processing();
  bool paid_ = false;  // a barrel paid for the cycle under way
};

}  // namespace ob
