#include "platform/listener.hpp"

#include "platform/camera.hpp"
#include "platform/math.hpp"

#include <glm/vec2.hpp>

#include <algorithm>
#include <atomic>

namespace ob {

uint64_t new_voice() {
  static std::atomic<uint64_t> n{0};
  return ++n;
}

float distance_gain(float distance) {
  if (!(distance > kFullVolumeDistance)) return 1;
  return kFullVolumeDistance / distance;
}

Heard heard_at(const World& world, const glm::vec3& position, float volume) {
  const Camera* cam = main_camera(world);
  if (!cam) return {volume, 0};
  // The focus is where the middle of the view meets the source's height; a
  // camera that looks at no ground (level or upwards) is its own focus.
  const Ray centre = cam->screen_ray(cam->viewport() * 0.5f);
  glm::vec3 focus = cam->object().world_position();
  if (centre.direction.y < -0.05f) {
    const float t = (position.y - centre.origin.y) / centre.direction.y;
    if (t > 0 && t < 1000) focus = centre.origin + t * centre.direction;
  }
  Heard h{volume * distance_gain(math::length(position - focus)), 0};
  const glm::vec3 s = cam->world_to_screen(position);
  const float width = cam->viewport().x;
  if (s.z > 0 && width > 0) h.pan = std::clamp(s.x / width * 2 - 1, -1.f, 1.f) * kPanWidth;
  return h;
}

}  // namespace ob
