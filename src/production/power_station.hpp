#pragma once
// The power station: burns one deposited barrel per cycle and yields 2 energy
// at the end of the cycle.
#include "core/game_controller.hpp"
#include "platform/animation.hpp"
#include "platform/scene.hpp"

namespace ob {

class Power_Station final : public Component {
  OB_COMPONENT(Power_Station)
 public:
  AnimationRig* Animator = nullptr;
  float Spawn_Time = 0;
  ob::GameController* GameController = nullptr;

  void start() override;

  static void reflect(Reflector<Power_Station>& r);

 private:
  Routine Start_Processing();
  Routine Time_Out();
  bool paid_ = false;  // a barrel paid for the cycle under way
};

}  // namespace ob
