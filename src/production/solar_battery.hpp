#pragma once
// The solar battery: yields 1 energy per cycle, needing nothing.
#include "core/game_controller.hpp"
#include "platform/animation.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace ob {

class SolarBattery final : public Component {
  OB_COMPONENT(SolarBattery)
 public:
  AnimationRig* Animator = nullptr;
  float Spawn_Time = 0;
  Label* Spawn_Time_Text = nullptr;
  ob::GameController* GameController = nullptr;

  void start() override;

  static void reflect(Reflector<SolarBattery>& r);

 private:
  Routine Start_Processing();
};

}  // namespace ob
