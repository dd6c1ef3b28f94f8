#pragma once
// The 3D view on OpenGL 3.3 core: the unit meshes of the draw items, lit by a
// sun and a sky/ground ambient, with the sun's shadow map so that shapes
// stand on the ground at a glance.
#include "app/draw_items.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ob {

// Direction the sunlight travels (unit length): from high up, behind the
// default camera's left shoulder.
glm::vec3 sun_direction();

class Renderer {
 public:
  // Needs a current OpenGL 3.3 core context; null with `error` set otherwise.
  static std::unique_ptr<Renderer> create(std::string* error);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Draws the world from its main camera into the default framebuffer.
  // Without a world or a main camera the view is cleared to dark.
  void draw(const World* world, int width, int height);

  // The default framebuffer's pixels as RGB rows, top row first.
  static std::vector<uint8_t> read_pixels(int width, int height);

 private:
  Renderer() = default;
  bool init(std::string* error);
  void draw_items(bool shadow_pass, bool transparent);

  struct GpuMesh {
    unsigned vao = 0, vbo = 0, ebo = 0;
    int index_count = 0;
  };
  GpuMesh meshes_[4];
  unsigned lit_program_ = 0, shadow_program_ = 0;
  unsigned shadow_fbo_ = 0, shadow_texture_ = 0;
  int shadow_size_ = 1024;  // enough for a level seen whole; larger maps cost the software renderer dearly
  std::vector<DrawItem> items_;
  glm::mat4 light_view_proj_{1.f};
  glm::mat4 view_proj_{1.f};
  // Uniform locations.
  int u_model_ = -1, u_normal_ = -1, u_view_proj_ = -1, u_light_ = -1, u_color_ = -1, u_sun_ = -1,
      u_shadow_map_ = -1, u_shadow_texel_ = -1, u_shadow_mvp_ = -1;
};

}  // namespace ob
