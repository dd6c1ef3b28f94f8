#pragma once
// The 3D view on OpenGL 3.3 core: unit meshes and models, lit by a sun with a
// shadow map and a sky/ground ambient, over the scene's asteroid terrain and
// starry sky. Items sharing a mesh are drawn together (instanced); what the
// camera cannot see is left out; the shadows of things that stand still are
// kept from frame to frame.
#include "app/draw_items.hpp"
#include "app/effects.hpp"
#include "app/terrain.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ob {

// Direction the sunlight travels (unit length): from high up, behind the
// default camera's left shoulder.
glm::vec3 sun_direction();

struct RenderStats {
  int draw_calls = 0;      // every draw call of the frame (shadow map included)
  int shadow_draws = 0;    // of which the shadow map's
  long triangles = 0;      // triangles submitted, shadow map included
  int items = 0, visible = 0;
  bool shadow_cached = false;  // the still objects' shadows came from the cache
};

class Renderer {
 public:
  // Needs a current OpenGL 3.3 core context; null with `error` set otherwise.
  static std::unique_ptr<Renderer> create(std::string* error);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Draws the world from its main camera into the default framebuffer.
  // Without a world or a main camera the view is cleared to dark. `dt` is the
  // frame's game time (walk cycles, rotors, effects).
  void draw(const World* world, int width, int height, float dt = 1.f / 60.f);
  const RenderStats& stats() const { return stats_; }
  // The glow on the object under the pointer (off for pictures that compare
  // only what the pointer itself draws).
  void set_hover_highlight(bool on) { hover_highlight_ = on; }
  Effects& effects() { return effects_; }

  // The default framebuffer's pixels as RGB rows, top row first.
  static std::vector<uint8_t> read_pixels(int width, int height);

 private:
  Renderer() = default;
  bool init(std::string* error);

  struct GpuMesh {
    unsigned vao = 0, vbo = 0, ebo = 0;
    int index_count = 0;
    glm::vec3 center{0.f};
    float radius = 0;
  };
  struct Batch {
    int mesh = 0;
    int first = 0, count = 0;  // instances
  };
  int upload(const std::vector<ModelVertex>& vertices, const std::vector<uint32_t>& indices);
  int mesh_of(const DrawItem& it);
  void build_batches(const std::vector<const DrawItem*>& items, std::vector<Batch>& out);
  void draw_batches(const std::vector<Batch>& batches, bool shadow);
  void prepare_scenery(const World& w);
  void shadow_pass(const std::vector<const DrawItem*>& casters);

  std::vector<GpuMesh> meshes_;  // 0..3: the unit meshes
  std::unordered_map<const ModelPart*, int> part_meshes_;
  unsigned instance_vbo_ = 0;
  std::vector<float> instance_data_;
  unsigned lit_program_ = 0, shadow_program_ = 0, sky_program_ = 0, sky_vao_ = 0;
  unsigned shadow_fbo_ = 0, shadow_texture_ = 0;
  unsigned static_fbo_ = 0, static_texture_ = 0;
  int shadow_size_ = 1024;  // enough for a level seen whole; larger maps cost the software renderer dearly
  std::vector<DrawItem> items_;
  MotionTracker motion_;
  Effects effects_;

  // Scenery made for the running world: terrain and the rocks strewn on it.
  uint64_t scenery_world_ = 0;  // World::serial()
  std::vector<DrawItem> scenery_;
  std::shared_ptr<const Model> terrain_;
  std::vector<std::shared_ptr<const Model>> scenery_models_;

  // Still objects' shadows: which transforms they were drawn with.
  struct Still {
    glm::mat4 model{0.f};
    int frames = 0;
    bool cached = false;  // drawn into the still map
  };
  std::unordered_map<uint64_t, Still> still_;
  std::unordered_set<uint64_t> movers_;  // things seen moving: never cached
  uint64_t static_signature_ = 0;
  bool static_valid_ = false;

  glm::mat4 light_view_proj_{1.f};
  glm::mat4 view_proj_{1.f};
  RenderStats stats_;
  bool hover_highlight_ = true;
  // Uniform locations.
  int u_view_proj_ = -1, u_light_ = -1, u_sun_ = -1, u_shadow_map_ = -1, u_shadow_texel_ = -1, u_shadow_vp_ = -1,
      u_ambient_sky_ = -1, u_ambient_ground_ = -1, u_sky_inv_ = -1, u_sky_planet_ = -1, u_sky_nebula_ = -1,
      u_sky_sun_ = -1, u_sky_seed_ = -1;
};

}  // namespace ob
