/*
 * Finds a world's main camera by walking its objects in order, and remembers the answer until
 * another world is asked about or the structure epoch changes.
 */
#include "platform/camera.hpp"

namespace ob {

Camera* find_main_camera(const World& w);

void Camera::reflect(Reflector<Camera>& r) {
  r.field("field_of_view", &Camera::field_of_view).field("near_plane", &Camera::near_plane)
      .field("far_plane", &Camera::far_plane).field("main", &Camera::main).field("background", &Camera::background);
}

Camera* main_camera(const World& w) {
  // Asked every frame by the pointer; the answer only changes with the scene's structure.
  struct Cache {
    const World* world = nullptr;
    uint64_t epoch = 0;
    Camera* camera = nullptr;
  };
  static thread_local Cache cache;
  // A null answer is remembered too. There is one entry per thread, so asking about two worlds in
  // turn searches each time.
  if (cache.world == &w && cache.epoch == w.structure_epoch()) return cache.camera;
  cache = {&w, w.structure_epoch(), find_main_camera(w)};
  return cache.camera;
}

Camera* find_main_camera(const World& w) {
  for (auto& o : w.objects()) {
    if (o->destroyed() || !o->active_in_hierarchy()) continue;
    // The exact type match is what makes the static_cast valid.
    for (auto& c : o->components())
      if (!c->removed() && c->enabled() && &c->type() == &type_of<Camera>() && static_cast<Camera*>(c)->main)
        return static_cast<Camera*>(c);
  }
  return nullptr;
}

OB_REGISTER_COMPONENT(Camera)

}  // namespace ob
