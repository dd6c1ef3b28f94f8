#pragma once
// A loose oil barrel; the oil field brings it back into play.
#include "core/game_controller.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/scene.hpp"

#include <string>

namespace ob {

class OilSpawn;

class Barell final : public Component {
  OB_COMPONENT(Barell)
 public:
  std::string cursorNull;
  std::string cursorHand;
  AnimationRig* Barrel_S_Red_Anim = nullptr;
  ob::GameController* GameController = nullptr;
  ob::OilSpawn* OilSpawn = nullptr;
  AudioSource* Collect = nullptr;

  void on_trigger_enter(GameObject& other) override;
  void on_disable() override;
  void on_pointer_enter() override;
  void on_pointer_exit() override;

  static void reflect(Reflector<Barell>& r);
};

}  // namespace ob
