/*
 * Holds the links a crystal works with, filled in through reflect, and answers the engine's
 * trigger, disable and pointer callbacks.
 */
#pragma once
// A loose crystal; the crystal machine brings it back into play.
#include "core/game_controller.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/scene.hpp"

#include <string>

namespace ob {

class HeavyMachineryCry;

class Crystal final : public Component {
  OB_COMPONENT(Crystal)
 public:
  std::string cursorNull;
  std::string cursorHand;
  // Plays the refusal spark; when null, a refusal shows nothing.
  AnimationRig* Crystal_S_Red_Anim = nullptr;
  // The member shares its type's name, so the type is written with ob:: to keep the two apart.
  ob::GameController* GameController = nullptr;
  ob::HeavyMachineryCry* HeavyMachineryCry = nullptr;
  AudioSource* Collect = nullptr;

  void on_trigger_enter(GameObject& other) override;
  void on_disable() override;
  void on_pointer_enter() override;
  void on_pointer_exit() override;

  static void reflect(Reflector<Crystal>& r);
};

}  // namespace ob
