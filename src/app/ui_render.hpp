#pragma once
// Draws the UI's triangles (Dear ImGui's draw data) over the 3D view at the
// window's full resolution. Flat-coloured triangles (panels, buttons, the
// joystick) go through a shader that reads no texture, and those that are
// fully opaque are drawn without blending; only text and images sample the
// font atlas. On a software renderer that is most of the UI's cost.
#include "app/render_state.hpp"

#include <cstdint>
#include <string>
#include <vector>

struct ImDrawData;

namespace ob {

struct UiRenderStats {
  int draws = 0;
  long triangles = 0;
  double opaque_pixels = 0, blended_pixels = 0, textured_pixels = 0;  // areas drawn, overdraw counted
  double cpu_ms = 0;
};

class UiRenderer {
 public:
  // Needs a current GL context; false with `error` set otherwise.
  bool init(std::string* error);
  ~UiRenderer();
  // Frees its GL objects while the context is still current.
  void release();
  void draw(const ImDrawData& data, PassStateCache& state, unsigned framebuffer = 0);
  const UiRenderStats& stats() const { return stats_; }

 private:
  unsigned solid_program_ = 0, textured_program_ = 0;
  int solid_proj_ = -1, textured_proj_ = -1;
  unsigned vao_ = 0, vbo_ = 0, ebo_ = 0;
  std::vector<uint32_t> indices_;
  UiRenderStats stats_;
};

}  // namespace ob
