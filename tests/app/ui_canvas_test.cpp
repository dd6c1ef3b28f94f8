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

}  // namespace
}  // namespace ob
