#pragma once
// The training rig: while the level has energy it burns 1 unit every 20 seconds
// and shortens its oil field's spawn period by one second.
#include "core/game_controller.hpp"
#include "platform/animation.hpp"
#include "platform/scene.hpp"

namespace ob {

class OilSpawn;

class Trainning final : public Component {
  OB_COMPONENT(Trainning)
 public:
  AnimationRig* Animator = nullptr;
  AnimationRig* Bar = nullptr;
  ob::GameController* GameController = nullptr;
  GameObject* Canvas_Working = nullptr;
  GameObject* Canvas_Need_Energy = nullptr;
  ob::OilSpawn* OilSpawn = nullptr;

  void start() override;
  void on_disable() override;

  bool removing_time() const { return Removing_Time; }
  static void reflect(Reflector<Trainning>& r);

 private:
  Routine Check_Data();
  void give_back();
  bool Removing_Time = false;  // this rig's second is taken off the field's period
};

}  // namespace ob
