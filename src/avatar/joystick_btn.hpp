#pragma once
// On the on-screen joystick: while a touch holds it, taps on the world are
// ignored, so panning the camera never doubles as a walk order. The joystick
// widget's on_down and on_up bindings call the two operations.
#include "core/game_controller.hpp"
#include "platform/scene.hpp"

namespace ob {

class JoystickBTN final : public Component {
  OB_COMPONENT(JoystickBTN)
 public:
  ob::GameController* GameController = nullptr;

  void OnPointerDown();
  void OnPointerUp();
  void on_disable() override;  // a hidden joystick lets go of its count
  static void reflect(Reflector<JoystickBTN>& r);

 private:
  // Set between a counted down and its up: an up without a down, or a second
  // down, must not leave the counter off by one for the rest of the level.
  ob::GameController* counted_ = nullptr;
};

}  // namespace ob
