#include "avatar/to_camera.hpp"

namespace ob {

// The angle the level's fixed view is seen from.
void toCamera::start() { object().set_world_rotation(euler_degrees({-43.654f, -168.828f, 0.348f})); }

void toCamera::reflect(Reflector<toCamera>& r) { r.field("Camera", &toCamera::Camera); }

void toCameraUpdate::update() {
  if (Camera) object().look_at(Camera->world_position());
}

void toCameraUpdate::reflect(Reflector<toCameraUpdate>& r) { r.field("Camera", &toCameraUpdate::Camera); }

OB_REGISTER_COMPONENT(toCamera)
OB_REGISTER_COMPONENT(toCameraUpdate)

}  // namespace ob
