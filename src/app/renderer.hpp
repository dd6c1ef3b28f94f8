#pragma once
// The 3D view on OpenGL 3.3 core (and WebGL2): unit meshes and models, lit by
// a sun with shadow maps and a sky/ground ambient, over the scene's asteroid
// terrain and starry sky. Items sharing a mesh are drawn together
// (instanced); what the camera cannot see is left out; the shadows of things
// that stand still are kept from frame to frame. The view renders at an
// internal scale (set by the caller) and is stretched to the window with a
// linear filter (present_view); the UI is drawn over it afterwards at full
// resolution.
#include "app/draw_items.hpp"
#include "app/effects.hpp"
#include "app/render_state.hpp"
#include "app/shadow_cache.hpp"
#include "app/terrain.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ob {

class Camera;

// Direction the sunlight travels (unit length): from high up, behind the
// default camera's left shoulder.
glm::vec3 sun_direction();

// Per pass: draw calls, triangles and the CPU time spent issuing them.
struct PassStats {
  int draws = 0;
  long triangles = 0;
  double cpu_ms = 0;
};

struct RenderStats {
  int draw_calls = 0;      // every draw call of the frame (shadow maps included)
  int shadow_draws = 0;    // of which the shadow maps'
  long triangles = 0;      // triangles submitted, shadow maps included
  int items = 0, visible = 0;
  bool shadow_cached = false;  // the still objects' shadows came from the cache
  bool shadow_rebuilt = false; // the still map in use was drawn whole
  // Why it was: "new" (a new world or sun), "most" (the changes covered most
  // of it), "" (it was not).
  const char* still_whole = "";
  int still_regions = 0;  // squares of the still maps cleared and redrawn
  int still_bands = 0;    // bands of the next still map drawn
  int still_drawn = 0;    // casters drawn into the still maps
  PassStats shadow, lit, ground, sky, clear, upscale;
  int ground_moving = 0;   // ground chunks drawn with the movers' shadow lookup
  float scale = 1;         // the 3D view's internal resolution, of the window's
};

class Renderer {
 public:
  // Needs a current OpenGL 3.3 core context; null with `error` set otherwise.
  static std::unique_ptr<Renderer> create(std::string* error);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Draws the world from its main camera into the view's own target
  // (present_view() then puts it in the window). Without a world or a main
  // camera the window is cleared to dark. `dt` is the
  // frame's game time (walk cycles, rotors, effects).
  void draw(const World* world, int width, int height, float dt = 1.f / 60.f);
  // After draw(), before the UI: readies the view for the UI to draw over
  // and returns the framebuffer the UI draws into. Below full scale the view
  // is stretched into the window with a linear filter; at full scale the UI
  // draws into the view's own target, copied to the window by finish_frame().
  // What needs no GL can run before this, while the view is rasterised (the
  // stretch waits for it).
  unsigned present_view();
  // After the UI, before the window is shown or read.
  void finish_frame();
  const RenderStats& stats() const { return stats_; }
  // The glow on the object under the pointer (off for pictures that compare
  // only what the pointer itself draws).
  void set_hover_highlight(bool on) { hover_highlight_ = on; }
  // Each model drawn as one mesh, its moving parts posed from the palette
  // (off: every part alone).
  void set_merge_models(bool on) { merge_models_ = on; }
  // Shadows (off: everything lit as if nothing stood in the sun's way).
  void set_shadows(bool on) { shadows_ = on; }
  // Every pixel looks up the movers' shadow map, even where no mover's
  // shadow can fall (on: for pictures that check leaving it out changes nothing).
  void set_mover_lookup_everywhere(bool on) { mover_lookup_everywhere_ = on; }
  // The 3D view's resolution as a share of the window's, clamped to 0.25..1.
  void set_scale(float scale);
  float scale() const { return scale_; }
  // The program (and so the GL state) the UI's back end may have changed.
  void forget_state() { state_.reset(); }
  Effects& effects() { return effects_; }

  // Depth of the last drawn 3D view at a window pixel (top-left origin), in
  // [0, 1] as the depth test sees it (1: nothing there), at any internal
  // scale; with `view_proj()` a world point can be tested against it.
  float depth_at(glm::vec2 window_pixel) const;
  const glm::mat4& view_proj() const { return view_proj_; }

  // The default framebuffer's pixels as RGB rows, top row first.
  static std::vector<uint8_t> read_pixels(int width, int height);

 private:
  Renderer() = default;
  bool init(std::string* error);

  struct GpuMesh {
    unsigned vao = 0, vbo = 0, ebo = 0, slot_vbo = 0;
    int index_count = 0;
    glm::vec3 center{0.f};
    float radius = 0;
  };
  struct Batch {
    int mesh = 0;
    int first_index = 0, index_count = -1;  // of the mesh's (-1: all)
    int first = 0, count = 0;  // instances
  };
  struct ShadowMap {
    unsigned texture = 0, fbo = 0;
    int size = 0;
    int used = 0;               // the moving map: texels of the square drawn, inside the rim
    glm::mat4 view_proj{1.f};   // world -> clip space of what is drawn
    glm::mat4 lookup{1.f};      // the moving map: world -> its whole texture's clip space
  };
  ShadowMap& still_map() { return still_maps_[still_in_use_]; }
  int upload(const std::vector<ModelVertex>& vertices, const std::vector<uint32_t>& indices,
             const std::vector<float>* slots = nullptr);
  void upload_palette();
  uint64_t pose_hash(const DrawItem& it) const;
  int mesh_of(const DrawItem& it);
  void build_batches(const std::vector<const DrawItem*>& items, std::vector<Batch>& out);
  void upload_instances();
  void draw_batches(const std::vector<Batch>& batches, PassStats& pass);
  void prepare_scenery(const World& w);
  void fit_shadows(const Camera& camera, const std::vector<const DrawItem*>& moving);
  void shadow_pass(const ShadowPlan& plan, const std::vector<const DrawItem*>& casters,
                   const std::vector<const DrawItem*>& moving);
  bool ensure_target(int width, int height);
  void put_view_in_window(bool stretched);
  void set_light_uniforms(unsigned program, const World& w);
  glm::vec4 sphere_of(const DrawItem& it);

  std::vector<GpuMesh> meshes_;  // 0..3: the unit meshes
  std::unordered_map<const ModelPart*, int> part_meshes_;
  unsigned instance_vbo_ = 0;
  std::vector<float> instance_data_;
  unsigned lit_program_ = 0, ground_program_ = 0, shadow_program_ = 0, sky_program_ = 0, sky_vao_ = 0;
  unsigned stretch_program_ = 0, copy_sampler_ = 0, stretch_sampler_ = 0;
  // Without the movers' lookup: the lit solids when nothing moves in the sun,
  // the ground where no mover's shadow reaches.
  unsigned lit_still_program_ = 0, ground_still_program_ = 0;
  // Two still maps: the one in use, and the one drawn in bands for a new window.
  ShadowMap still_maps_[2], moving_map_;
  int still_in_use_ = 0;
  StillShadowCache still_cache_{2048};
  ShadowWindow fitted_;                     // the still window the view asks for
  glm::vec2 view_lo_{0.f}, view_hi_{0.f};  // what the view shows, in light space
  glm::mat4 light_view_{1.f};
  glm::vec2 light_depth_{0.f, 1.f};  // near, far along the sun
  bool moving_on_ = false;
  std::vector<DrawItem> items_;
  std::vector<DrawItem> shadow_halves_;  // a posed model's still and moving triangles, apart
  std::vector<glm::mat4> poses_;  // the frame's moving parts (see DrawItem::pose)
  unsigned palette_ = 0;           // their texture (see the shaders)
  int palette_rows_ = 0;
  std::vector<float> palette_data_;
  MotionTracker motion_;
  Effects effects_;
  PassStateCache state_;

  // The 3D view's own target, with its depth (the window has none): the
  // window's size, of which a reduced view uses the bottom-left corner.
  unsigned target_fbo_ = 0, target_color_ = 0, target_depth_ = 0;
  int target_w_ = 0, target_h_ = 0;
  float scale_ = 1;
  int view_w_ = 0, view_h_ = 0, window_w_ = 0, window_h_ = 0;
  bool in_target_ = false;  // the last view was drawn into the target
  bool target_ok_ = false;  // the target is complete
  bool ui_in_target_ = false;  // the UI draws into the target, copied at the end
  glm::vec4 background_{0.f};  // the last view's clear colour

  // Scenery made for the running world: terrain and the rocks strewn on it,
  // one mesh.
  uint64_t scenery_world_ = 0;  // World::serial()
  std::vector<DrawItem> scenery_;
  std::shared_ptr<const Model> terrain_;
  glm::vec3 scenery_lo_{0.f}, scenery_hi_{0.f};


  glm::mat4 view_proj_{1.f};
  RenderStats stats_;
  bool hover_highlight_ = true;
  bool merge_models_ = true;
  bool shadows_ = true;
  bool mover_lookup_everywhere_ = false;
};

}  // namespace ob
