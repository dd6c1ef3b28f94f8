/*
 * Hands trigger, disable and pointer events to the shared pickup helpers, passing along the
 * references and cursor names that reflect() exposes as fields.
 */
#pragma once
// A loose meteorite rock; the meteorite machine brings it back into play.
#include "core/game_controller.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/scene.hpp"

#include <string>

namespace ob {

class HeavyMachinery;

class Asteroid final : public Component {
  OB_COMPONENT(Asteroid)
 public:
  std::string cursorNull;
  std::string cursorHand;
  AnimationRig* Asteroid_S_Red_Anim = nullptr;
  ob::GameController* GameController = nullptr;
  // May be null: on_disable() then passes a null pointer instead of the address of the machine's
  // Rock_S.
  ob::HeavyMachinery* HeavyMachinery = nullptr;
  AudioSource* Collect = nullptr;

  void on_trigger_enter(GameObject& other) override;
  void on_disable() override;
  void on_pointer_enter() override;
  void on_pointer_exit() override;

  static void reflect(Reflector<Asteroid>& r);
};

}  // namespace ob
