#pragma once
// The UI canvas: widget rectangles are pixels of a 1280 x 720 screen from the
// top left, stretched to the window on each axis; text scales with the
// smaller stretch so that it never distorts.
//
// The player's UI scale grows every widget and its text by that factor about
// its group's anchor (a group is a widget and everything under its outermost
// widget parent): across, the left or right edge when the group stands in
// that third of the screen, else the middle; down, the top or bottom edge by
// the half it stands in, the middle when it spans the middle line. So corner
// widgets stay in their corners and columns stay columns, bar buttons stay on
// the bar, a panel stays in the middle with its rows where they were on it. A
// group never grows past the screen's size (a big panel grows only until it
// fills it), and one that would then reach past an edge is moved back inside.
#include <glm/glm.hpp>

#include <algorithm>

namespace ob {

struct UiCanvas {
  static constexpr glm::vec2 kReference{1280.f, 720.f};
  glm::vec2 display{1280.f, 720.f};  // the window in UI units
  float ui_scale = 1.f;              // the player's UI scale
  glm::vec2 anchor{0, 0};            // canvas point the widget grows from (anchor_of)
  glm::vec2 offset{0, 0};            // canvas units the scaled group is moved to stay on screen

  glm::vec2 scale() const { return display / kReference; }
  float text_scale() const { return std::min(scale().x, scale().y) * ui_scale; }
  // Canvas rectangle (x, y, w, h) -> window rectangle (x, y, w, h).
  glm::vec4 to_window(glm::vec4 rect) const {
    const glm::vec2 s = scale();
    const glm::vec2 lo = anchor + (glm::vec2(rect.x, rect.y) - anchor) * ui_scale + offset;
    return {lo.x * s.x, lo.y * s.y, rect.z * ui_scale * s.x, rect.w * ui_scale * s.y};
  }
  // The anchor of a group whose outermost rectangle is `rect`: per axis the
  // near edge when it stands in the outer thirds, else the middle.
  static glm::vec2 anchor_of(glm::vec4 rect) {
    const float c = rect.x + rect.z * 0.5f;
    const float x = c < kReference.x / 3 ? 0.f : c > kReference.x * 2 / 3 ? kReference.x : kReference.x * 0.5f;
    const float mid = kReference.y * 0.5f;
    const float y = rect.y + rect.w <= mid ? 0.f : rect.y >= mid ? kReference.y : mid;
    return {x, y};
  }
  // This canvas set up for a group whose outermost rectangle is `outer`.
  UiCanvas for_group(glm::vec4 outer) const {
    UiCanvas c = *this;
    c.anchor = anchor_of(outer);
    c.offset = {0, 0};
    if (outer.z > 0 && outer.w > 0)
      c.ui_scale = std::min({ui_scale, std::max(1.f, kReference.x / outer.z), std::max(1.f, kReference.y / outer.w)});
    const float grow = c.ui_scale;
    const glm::vec2 lo = c.anchor + (glm::vec2(outer.x, outer.y) - c.anchor) * grow;
    const glm::vec2 hi = lo + glm::vec2(outer.z, outer.w) * grow;
    for (int i = 0; i < 2; ++i) {
      if (hi[i] > kReference[i]) c.offset[i] = kReference[i] - hi[i];
      if (lo[i] + c.offset[i] < 0) c.offset[i] = -lo[i];
    }
    return c;
  }
};

}  // namespace ob
