#pragma once
// The oil field: every spawn period one barrel that is out of play comes back
// at its fixed place. It wakes its thief when it first runs.
#include "platform/animation.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"
#include "raiders/thief_teleport.hpp"

#include <vector>

namespace ob {

class OilSpawn final : public Component {
  OB_COMPONENT(OilSpawn)
 public:
  std::vector<GameObject*> Barell_S;  // the pool: barrels out of play
  float Spawn_Time = 0;               // shortened by working training rigs
  AnimationRig* Animator = nullptr;
  Label* Spawn_Time_Text = nullptr;
  ob::Thief_Teleport* Thief_Teleport = nullptr;  // the thief spawner it wakes

  void start() override;

  static void reflect(Reflector<OilSpawn>& r);

 private:
  Routine Start_Processing();
};

}  // namespace ob
