// The UI canvas stretched to windows of other sizes.
#include "app/ui_canvas.hpp"

#include <gtest/gtest.h>

namespace ob {
namespace {

TEST(UiCanvasTest, RectsStretchPerAxisAndTextByTheSmallerStretch) {
  struct Case {
    glm::vec2 window;
    glm::vec4 rect, expected;
    float text;
  };
  const std::vector<Case> cases = {
      {{1280, 720}, {20, 660, 160, 40}, {20, 660, 160, 40}, 1},
      {{2560, 1440}, {20, 660, 160, 40}, {40, 1320, 320, 80}, 2},
      {{640, 720}, {1100, 20, 160, 30}, {550, 20, 80, 30}, 0.5f},  // narrow: right-hand widgets stay at the right
      {{1280, 360}, {0, 360, 1280, 360}, {0, 180, 1280, 180}, 0.5f},
  };
  for (const auto& c : cases) {
    const UiCanvas canvas{c.window};
    EXPECT_EQ(canvas.to_window(c.rect), c.expected) << c.window.x << " x " << c.window.y;
    EXPECT_FLOAT_EQ(canvas.text_scale(), c.text);
  }
}

// The player's UI scale: each group grows about the edge or middle it stands
// nearest, stays inside the screen and never grows past the screen's size.
TEST(UiCanvasTest, TheUiScaleGrowsEachGroupAboutItsAnchorAndKeepsItOnScreen) {
  struct Case {
    const char* what;
    float scale;
    glm::vec4 group, expected;
  };
  const std::vector<Case> cases = {
      {"top left corner", 1.5f, {10, 10, 180, 160}, {15, 15, 270, 240}},
      {"bottom right bar button", 1.5f, {1135, 672, 120, 40}, {1062.5f, 648, 180, 60}},
      {"bottom left bar button", 2.0f, {240, 672, 120, 40}, {480, 624, 240, 80}},
      {"centred panel", 1.5f, {340, 200, 600, 260}, {190, 120, 900, 390}},
      {"smaller", 0.75f, {1135, 672, 120, 40}, {1171.25f, 684, 90, 30}},
      // 560 tall grows only to the screen's 720, and is moved back to its top.
      {"big panel", 1.5f, {240, 90, 800, 560}, {125.71f, 0, 1028.57f, 720}},
      // A right-hand column spanning the middle line grows both ways, then moves up inside.
      {"tall column", 1.5f, {1100, 300, 170, 400}, {1010, 120, 255, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UiCanvas base;
    base.ui_scale = c.scale;
    const UiCanvas g = base.for_group(c.group);
    const glm::vec4 r = g.to_window(c.group);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[i], c.expected[i], 0.05f) << i;
    EXPECT_NEAR(g.text_scale(), r.z / c.group.z, 1e-4f) << "text grows with its widgets";
  }
}

}  // namespace
}  // namespace ob
