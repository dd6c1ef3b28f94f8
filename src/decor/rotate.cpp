#include "decor/rotate.hpp"

namespace ob {

namespace {
// About the object's own axes, in the scene's Euler order.
void spin(GameObject& o, float x, float y, float z_per_second, float dt) {
  o.rotate_degrees({x, y, z_per_second * dt});
}

template <class T>
void reflect_spinner(Reflector<T>& r) {
  r.field("X", &T::X).field("Y", &T::Y).field("Z", &T::Z);
}
}  // namespace

void Rotate::update() { spin(object(), X, Y, Z, time().delta); }
void Rotate::reflect(Reflector<Rotate>& r) { reflect_spinner(r); }

void Rotate_2::update() { spin(object(), X, Y, Z, time().delta); }
void Rotate_2::reflect(Reflector<Rotate_2>& r) { reflect_spinner(r); }

OB_REGISTER_COMPONENT(Rotate)
OB_REGISTER_COMPONENT(Rotate_2)

}  // namespace ob
