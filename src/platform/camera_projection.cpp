// A camera's projection: the screen it draws on, its view and perspective matrices, screen rays
// and screen points.
#include "platform/camera.hpp"
#include "platform/engine.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>

namespace ob {

glm::vec2 Camera::viewport() const {
  const Engine* engine = world().engine();
  return engine ? engine->viewport() : glm::vec2(1280, 720);
}

// The scene looks down the camera's +z (left-handed, like its transforms).
glm::mat4 Camera::view_matrix() const {
  const glm::vec3 eye = object().world_position();
  const glm::quat r = object().world_rotation();
  return glm::lookAtLH(eye, eye + r * glm::vec3(0, 0, 1), r * glm::vec3(0, 1, 0));
}

glm::mat4 Camera::projection_matrix() const {
  const glm::vec2 v = viewport();
  return glm::perspectiveLH_NO(glm::radians(field_of_view), v.x / std::max(1.f, v.y), near_plane, far_plane);
}

Ray Camera::screen_ray(glm::vec2 screen) const {
  const glm::vec2 v = viewport();
  const glm::vec2 ndc(2.f * screen.x / v.x - 1.f, 1.f - 2.f * screen.y / v.y);
  const glm::mat4 inv = glm::inverse(projection_matrix() * view_matrix());
  glm::vec4 a = inv * glm::vec4(ndc, -1.f, 1.f);
  glm::vec4 b = inv * glm::vec4(ndc, 1.f, 1.f);
  a /= a.w;
  b /= b.w;
  return {glm::vec3(a), glm::normalize(glm::vec3(b - a))};
}

glm::vec3 Camera::world_to_screen(glm::vec3 p) const {
  const glm::vec4 clip = projection_matrix() * view_matrix() * glm::vec4(p, 1.f);
  if (clip.w <= 1e-6f) return {0, 0, -1};
  const glm::vec3 ndc = glm::vec3(clip) / clip.w;
  const glm::vec2 v = viewport();
  return {(ndc.x + 1.f) * 0.5f * v.x, (1.f - ndc.y) * 0.5f * v.y, clip.w};
}

}  // namespace ob
