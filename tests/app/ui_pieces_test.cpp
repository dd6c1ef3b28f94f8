// Pieces of the window's UI that need no window: the pictures the game can
// draw, the advertisement's countdown, the joystick's axes, label placing.
#include "app/ad_overlay.hpp"
#include "app/icons.hpp"
#include "app/ui_draw.hpp"
#include "platform/ui.hpp"
#include "platform/ui_pictures.hpp"

#include <gtest/gtest.h>

namespace ob {
namespace {

TEST(UiPiecesTest, EveryPictureASceneMayNameHasADrawingAndNoOtherDoes) {
  for (std::string_view name : sprite_names()) EXPECT_TRUE(has_sprite_icon(name)) << name;
  for (std::string_view name : cursor_names()) EXPECT_TRUE(has_cursor_image(name)) << name;
  for (std::string_view name : {"", "cursor_null ", "Cursor_Hand", "company_logo"}) {
    EXPECT_FALSE(known_sprite(name) || known_cursor(name)) << name;
    EXPECT_FALSE(has_sprite_icon(name) || has_cursor_image(name)) << name;
  }
  // Sprite and cursor names are told apart.
  EXPECT_FALSE(has_cursor_image("ruby"));
  EXPECT_FALSE(has_sprite_icon("cursor_hand"));
}

TEST(UiPiecesTest, TheAdvertisementsCountdownDecidesTheRewardAndTheClose) {
  struct Case {
    const char* name;
    AdFormat format;
    double played;
    bool earned;
    bool reward_due, can_close;
    double left;
  };
  const std::vector<Case> cases = {
      {"rewarded, just opened", AdFormat::rewarded, 0, false, false, true, 6},
      {"rewarded, nearly done", AdFormat::rewarded, 5.99, false, false, true, 0.01},
      {"rewarded, played to the end", AdFormat::rewarded, 6, false, true, true, 0},
      {"rewarded, already earned", AdFormat::rewarded, 9, true, false, true, 0},
      {"interstitial, waiting", AdFormat::interstitial, 1, false, false, false, 5},
      {"interstitial, wait over", AdFormat::interstitial, 6.5, false, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShownAd ad;
    ad.format = c.format;
    ad.opened_at = 100;
    ad.length_s = 6;
    ad.reward_earned = c.earned;
    const AdScreen s = ad_screen(ad, 100 + c.played);
    EXPECT_EQ(s.reward_due, c.reward_due);
    EXPECT_EQ(s.can_close, c.can_close);
    EXPECT_NEAR(s.left_s, c.left, 1e-9);
    EXPECT_GE(s.progress, 0.f);
    EXPECT_LE(s.progress, 1.f);
  }
  // A clock that went backwards never shows more than the whole ad.
  ShownAd ad;
  ad.opened_at = 50;
  ad.length_s = 6;
  EXPECT_NEAR(ad_screen(ad, 40).left_s, 6, 1e-9);
}

TEST(UiPiecesTest, TheJoystickReadsTheDragFromItsCentre) {
  const glm::vec4 rect(30, 470, 180, 180);  // centre (120, 560), radius 90
  struct Case {
    glm::vec2 pointer, axes;
  };
  const std::vector<Case> cases = {
      {{120, 560}, {0, 0}},     {{124, 557}, {0, 0}},  // resting near the centre
      {{210, 560}, {1, 0}},     {{120, 470}, {0, 1}},       {{120, 605}, {0, -0.5f}},
      {{480, 560}, {1, 0}},                                  // dragged far past the edge: full right, no more
      {{300, 740}, {0.7071f, -0.7071f}},
  };
  for (const Case& c : cases) {
    const glm::vec2 a = joystick_axes(rect, c.pointer);
    EXPECT_NEAR(a.x, c.axes.x, 1e-3) << c.pointer.x << ", " << c.pointer.y;
    EXPECT_NEAR(a.y, c.axes.y, 1e-3) << c.pointer.x << ", " << c.pointer.y;
  }
}

TEST(UiPiecesTest, RectanglesOverlapOnlyWhenTheyShareArea) {
  const glm::vec4 a(100, 100, 50, 20);
  EXPECT_TRUE(overlaps(a, {140, 110, 50, 20}));
  EXPECT_TRUE(overlaps(a, {110, 105, 5, 5}));      // inside
  EXPECT_FALSE(overlaps(a, {150, 100, 50, 20}));   // edge to edge
  EXPECT_FALSE(overlaps(a, {100, 120, 50, 20}));
  // A label's place is centred on its anchor, with a little room around the text.
  const glm::vec4 r = world_label_rect({200, 100}, {60, 20});
  EXPECT_EQ(glm::vec2(r.x + r.z / 2, r.y + r.w / 2), glm::vec2(200, 100));
  EXPECT_GT(r.z, 60);
  EXPECT_GT(r.w, 20);
}

}  // namespace
}  // namespace ob
