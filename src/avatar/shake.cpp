/*
 * Places the target at a random offset from its remembered position each frame while shakeDuration
 * lasts, then holds it at that position. awake must run before on_enable, which reads camTransform
 * without a null check.
 */
#include "avatar/shake.hpp"

namespace ob {

void Shake::awake() {
  if (!camTransform) camTransform = &object();
}

void Shake::on_enable() { originalPos = camTransform->transform.position; }

void Shake::update() {
  if (shakeDuration > 0) {
    camTransform->transform.position = originalPos + world().random().inside_unit_sphere() * shakeAmount;
    // With a decreaseFactor of 2, a shakeDuration of 1 is used up in 0.5 units of time.
    shakeDuration -= time().delta * decreaseFactor;
  } else {
    // Every frame after the shake: the object rests where it was.
    shakeDuration = 0;
    camTransform->transform.position = originalPos;
  }
}

void Shake::reflect(Reflector<Shake>& r) {
  r.field("camTransform", &Shake::camTransform).field("shakeDuration", &Shake::shakeDuration)
      .field("shakeAmount", &Shake::shakeAmount).field("decreaseFactor", &Shake::decreaseFactor);
}

OB_REGISTER_COMPONENT(Shake)

}  // namespace ob
