#pragma once
// The UI canvas: widget rectangles are pixels of a 1280 x 720 screen from the
// top left, stretched to the window on each axis; text scales with the
// smaller stretch so that it never distorts.
#include <glm/glm.hpp>

#include <algorithm>

namespace ob {

struct UiCanvas {
  static constexpr glm::vec2 kReference{1280.f, 720.f};
  glm::vec2 display{1280.f, 720.f};  // the window in UI units

  glm::vec2 scale() const { return display / kReference; }
  float text_scale() const { return std::min(scale().x, scale().y); }
  // Canvas rectangle (x, y, w, h) -> window rectangle (x, y, w, h).
  glm::vec4 to_window(glm::vec4 rect) const {
    const glm::vec2 s = scale();
    return {rect.x * s.x, rect.y * s.y, rect.z * s.x, rect.w * s.y};
  }
};

}  // namespace ob
