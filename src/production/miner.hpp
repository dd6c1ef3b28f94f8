#pragma once
// The miner robot: walks to its digging spot, digs until its load is full,
// walks to the unloading spot and banks the load into the flagged deposits.
#include "core/game_controller.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/nav_scene.hpp"
#include "platform/scene.hpp"

#include <vector>

namespace ob {

class Miner final : public Component {
  OB_COMPONENT(Miner)
 public:
  int Rock_S = 0;  // rocks carried now
  AnimationRig* Animator = nullptr;
  AudioSource* Dig_Sound = nullptr;
  AudioSource* Transfer_Sound = nullptr;
  GameObject* Target = nullptr;  // toRock or toBase
  GameObject* toRock = nullptr;
  GameObject* toBase = nullptr;
  std::vector<GameObject*> Rock_S_inBackpack;
  int Max_Rock_S = 0;
  ob::GameController* GameController = nullptr;
  bool dig_Crystal_S = false;
  bool dig_Asteroid_S = false;
  bool dig_Gold = false;

  void on_enable() override;

  // Named message from a miner trigger at either end of the route.
  void Check_Data();
  // Events of the digging animation.
  void Add_Resource_S();
  void Play_Sound();

  static void reflect(Reflector<Miner>& r);

 private:
  void Send_Rock_S();
  void go_to(GameObject* where);
  void set_run(bool on);
  Routine Dig();
  NavAgent* Agent = nullptr;
};

}  // namespace ob
