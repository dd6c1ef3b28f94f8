/*
 * Keeps one count in the ledger's GUI_Check from press to release, which makes Spaceman ignore
 * taps meanwhile.
 */
#include "avatar/joystick_btn.hpp"

namespace ob {

void JoystickBTN::OnPointerDown() {
  if (counted_ || !GameController) return;
  counted_ = GameController;
  ++counted_->GUI_Check;
}

void JoystickBTN::OnPointerUp() {
  if (!counted_) return;
  --counted_->GUI_Check;
  counted_ = nullptr;
}

// After an ordinary release this changes nothing, because counted_ is already null.
void JoystickBTN::on_disable() { OnPointerUp(); }

void JoystickBTN::reflect(Reflector<JoystickBTN>& r) {
  r.field("GameController", &JoystickBTN::GameController);
  r.op("OnPointerDown", &JoystickBTN::OnPointerDown).op("OnPointerUp", &JoystickBTN::OnPointerUp);
}

OB_REGISTER_COMPONENT(JoystickBTN)

}  // namespace ob
