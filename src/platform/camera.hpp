#pragma once
// Cameras project world points to the screen and turn screen points into
// rays (camera_projection.cpp). One camera of a scene is its main camera.
#include "platform/scene.hpp"
#include "platform/ui_types.hpp"

namespace ob {

struct Ray {
  glm::vec3 origin;
  glm::vec3 direction;  // unit length
};

class Camera final : public Component {
  OB_COMPONENT(Camera)
 public:
  float field_of_view = 60;  // vertical, degrees
  float near_plane = 0.3f;
  float far_plane = 1000;
  bool main = true;
  Color background{0.02f, 0.02f, 0.06f, 1};

  // Screen size in pixels, as the engine holds it.
  glm::vec2 viewport() const;

  glm::mat4 view_matrix() const;
  glm::mat4 projection_matrix() const;
  // Screen point (pixels from the top left) -> ray from the camera.
  Ray screen_ray(glm::vec2 screen) const;
  // World point -> screen pixels and depth; depth <= 0 means behind the camera.
  glm::vec3 world_to_screen(glm::vec3 p) const;

  static void reflect(Reflector<Camera>& r);
};

// The scene's main camera: the first active Camera marked main.
Camera* main_camera(const World& w);

}  // namespace ob
