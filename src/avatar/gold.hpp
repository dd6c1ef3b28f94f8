#pragma once
// A loose gold piece; the gold machine brings it back into play.
#include "core/game_controller.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/scene.hpp"

#include <string>

namespace ob {

class HeavyMachineryGold;

class Gold final : public Component {
  OB_COMPONENT(Gold)
 public:
  std::string cursorNull;
  std::string cursorHand;
  AnimationRig* Gold_S_Red_Anim = nullptr;
  ob::GameController* GameController = nullptr;
  ob::HeavyMachineryGold* HeavyMachineryGold = nullptr;
  AudioSource* Collect = nullptr;

  void on_trigger_enter(GameObject& other) override;
  void on_disable() override;
  void on_pointer_enter() override;
  void on_pointer_exit() override;

  static void reflect(Reflector<Gold>& r);
};

}  // namespace ob
