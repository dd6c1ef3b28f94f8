#pragma once
// The resource exchange panel: 100 deposited units of one kind buy 10 of
// another, whichever the two kinds are.
#include "core/game_controller.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

#include <string>

namespace ob {

class Exchange final : public Component {
  OB_COMPONENT(Exchange)
 public:
  ob::GameController* GameController = nullptr;
  int Give_Index = 0;  // ResourceKind given: 0 Barrel, 1 Crystal, 2 Meteorite, 3 Gold
  int Send_Index = 0;  // ResourceKind received
  Image* Icon_1 = nullptr;
  Image* Icon_2 = nullptr;
  std::string Barrel_S_Image;
  std::string Crystal_S_Image;
  std::string Asteroid_S_Image;
  std::string Gold_Image;
  AudioSource* Error_Sound = nullptr;
  AudioSource* Transfer_Sound = nullptr;
  AudioSource* Click_Sound = nullptr;
  AnimationRig* Animator = nullptr;

  void Give_Barrel_S();
  void Give_Crystal_S();
  void Give_Meteorit_S();
  void Give_Gold_S();
  void Send_Barrel_S();
  void Send_Crystal_S();
  void Send_Meteorit_S();
  void Send_Gold_S();
  void Play_Exchange();

  static void reflect(Reflector<Exchange>& r);

 private:
  void choose(int& index, Image* icon, int kind);
  void refuse();
  void Send_Data();
};

}  // namespace ob
