/*
 * Asks the world once, from start(), to destroy the component's own object after Destroy_Time.
 */
#include "decor/destroy_scene_object.hpp"

namespace ob {

void Destroy_sceneObject::start() { world().destroy(&object(), Destroy_Time); }

void Destroy_sceneObject::reflect(Reflector<Destroy_sceneObject>& r) {
  r.field("Destroy_Time", &Destroy_sceneObject::Destroy_Time);
}

OB_REGISTER_COMPONENT(Destroy_sceneObject)

}  // namespace ob
