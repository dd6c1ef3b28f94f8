#include "avatar/angar_camera.hpp"

#include "platform/engine.hpp"
#include "platform/input.hpp"

namespace ob {

namespace {
// Lower bound first, so limits given the wrong way round still give a value.
float clamp_between(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// An angle read back from a rotation comes in [0, 360); a camera tilted up by
// 10 degrees is at -10, not 350, which the pitch limits would clamp to the top.
float signed_degrees(float a) { return a > 180.f ? a - 360.f : a; }
}  // namespace

void AngarCamera::start() {
  const glm::vec3 e = to_euler_degrees(object().world_rotation());
  x = signed_degrees(e.y);
  y = signed_degrees(e.x);
  distance = 2;
}

void AngarCamera::update() {
  Engine* e = world().engine();
  if (!e) return;
  if (e->input().get_button_down("Fire1")) IsInRotationMode = true;
  if (e->input().get_button_up("Fire1")) IsInRotationMode = false;
}

void AngarCamera::late_update() {
  Engine* e = world().engine();
  const InputState* in = e ? &e->input() : nullptr;
  if (target && IsInRotationMode && in) {
    // Yaw speed grows with the distance, pitch speed does not.
    x += in->get_axis("Mouse X") * xSpeed * distance * 0.02f;
    y -= in->get_axis("Mouse Y") * ySpeed * 0.02f;
  }
  y = ClampAngle(y, yMinLimit, yMaxLimit);
  const Quat rotation = euler_degrees({y, x, 0});
  const float scroll = in ? in->get_axis("Mouse ScrollWheel") : 0.f;
  distance = clamp_between(distance + scroll * -5.f, distanceMin, distanceMax);
  if (!target) return;  // nothing to orbit
  const glm::vec3 position = rotation * glm::vec3(0, 0, -distance) + target->world_position();
  object().set_world_rotation(rotation);
  object().set_world_position(position);
}

float AngarCamera::ClampAngle(float angle, float min, float max) {
  if (angle < -360.f) angle += 360.f;
  if (angle > 360.f) angle -= 360.f;
  return clamp_between(angle, min, max);
}

void AngarCamera::reflect(Reflector<AngarCamera>& r) {
  using A = AngarCamera;
  r.field("target", &A::target).field("xSpeed", &A::xSpeed).field("ySpeed", &A::ySpeed)
      .field("yMinLimit", &A::yMinLimit).field("yMaxLimit", &A::yMaxLimit)
      .field("distanceMin", &A::distanceMin).field("distanceMax", &A::distanceMax);
}

OB_REGISTER_COMPONENT(AngarCamera)

}  // namespace ob
