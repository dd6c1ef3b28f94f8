#pragma once
// What lies under a screen point, for components: the nearest solid collider on the ray
// from the main camera. Plain values in and out; the collision world and its ray casts
// are in physics_scene.hpp.
#include "platform/ui_types.hpp"

#include <glm/vec3.hpp>

namespace ob {

class GameObject;
class World;

struct SceneRayHit {
  GameObject* object = nullptr;
  glm::vec3 point{0};
  float distance = 0;
};

// The nearest solid collider along the main camera's ray through `screen` (pixels from
// the top left) within max_distance. The object is null when nothing is hit, or the
// scene has no collision world or no main camera.
SceneRayHit screen_hit(const World& w, Point screen, float max_distance);

}  // namespace ob
