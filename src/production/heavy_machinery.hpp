#pragma once
// Rock spawner of meteorite rocks: pays oil per cycle and brings one of its rocks
// back into play at the end of it.
#include "core/game_controller.hpp"
#include "platform/animation.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

#include <vector>

namespace ob {

class HeavyMachinery final : public Component {
  OB_COMPONENT(HeavyMachinery)
 public:
  Label* Spawn_Time_Text = nullptr;
  AnimationRig* Animator = nullptr;
  float Spawn_Time = 0;
  ob::GameController* GameController = nullptr;
  int Oil_Nedded = 0;  // barrels per cycle
  Label* Need_Oil_Text = nullptr;
  GameObject* Working_Box = nullptr;
  GameObject* Need_Oil = nullptr;
  std::vector<GameObject*> Rock_S;  // the pool: rocks out of play

  void start() override;

  static void reflect(Reflector<HeavyMachinery>& r);

 private:
  Routine Start_Processing();
  Routine Check_Space();
  bool paid_ = false;  // oil paid for the cycle under way
};

}  // namespace ob
