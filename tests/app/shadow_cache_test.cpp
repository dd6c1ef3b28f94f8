// The still shadow map draws only what changed: a square for a thing that
// left or moved, the thing alone when it settles, a new window in bands over
// several frames while the old map stays in use; the whole map only for a
// new world (or when the changes cover most of it).
#include "app/shadow_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace ob {
namespace {

using Kind = ShadowCaster::Kind;

constexpr int kSize = 1000;  // texels: ten to a metre over the window below

// The sun looks straight along the z axis: light space is world x, y.
ShadowWindow window_at(glm::vec2 lo, float side = 100.f) {
  ShadowWindow w;
  w.lo = lo;
  w.hi = lo + glm::vec2(side);
  w.depth = {1.f, 200.f};
  return w;
}

ShadowCaster object(uint64_t key, glm::vec2 at, float radius = 1.f) {
  ShadowCaster c;
  c.kind = Kind::Object;
  c.key = key;
  c.model[3] = glm::vec4(at, 0.f, 1.f);
  c.sphere = glm::vec4(at, 0.f, radius);
  return c;
}

ShadowCaster ground() {
  ShadowCaster c;
  c.kind = Kind::Scenery;
  c.sphere = glm::vec4(50.f, 50.f, 0.f, 80.f);  // under everything
  return c;
}

std::vector<int> sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

struct ShadowCacheTest : ::testing::Test {
  StillShadowCache cache{kSize, 4};
  ShadowWindow w = window_at({0, 0});
  glm::vec2 view_lo{20, 20}, view_hi{80, 80};
  // 0: ground; 1, 2: side by side; 3: far from both.
  std::vector<ShadowCaster> casters = {ground(), object(1, {30, 30}), object(2, {32, 30}), object(3, {70, 70})};

  ShadowPlan plan() { return cache.plan(w, view_lo, view_hi, casters); }
};

TEST_F(ShadowCacheTest, ANewWorldDrawsTheWholeMapOnceWithEverythingInIt) {
  const ShadowPlan first = plan();
  EXPECT_STREQ(first.whole, "new");
  ASSERT_EQ(first.still.regions.size(), 1u);
  EXPECT_EQ(first.still.regions[0].rect, (TexelRect{0, 0, kSize, kSize}));
  EXPECT_EQ(sorted(first.still.regions[0].casters), (std::vector<int>{0, 1, 2, 3}))
      << "what the world starts with is still from the first frame";
  EXPECT_TRUE(first.moving.empty());
  EXPECT_FALSE(first.next_on);
  for (int frame = 0; frame < 50; ++frame) {
    const ShadowPlan p = plan();
    EXPECT_FALSE(p.still.any()) << "frame " << frame << ": nothing changed, nothing is drawn";
    EXPECT_TRUE(p.moving.empty());
  }
  cache.reset();
  EXPECT_STREQ(plan().whole, "new") << "a new world starts over";
}

// A thing that leaves or moves takes its shadow with it: the square under
// where it stood is cleared and redrawn with what else stands there, and
// nothing more; one that moved stays out of the map for good. A thing whose
// parts move where it stands (a rotor, a swinging arm) has moved too.
TEST_F(ShadowCacheTest, AThingThatLeavesOrMovesRedrawsOnlyTheSquareItStoodOn) {
  struct Case {
    const char* what;
    bool leaves, poses;
  };
  for (const Case& c : {Case{"leaves", true, false}, Case{"moves", false, false}, Case{"moves its parts", false, true}}) {
    SCOPED_TRACE(c.what);
    cache.reset();
    casters = {ground(), object(1, {30, 30}), object(2, {32, 30}), object(3, {70, 70})};
    plan();
    const TexelRect under = cache.texels(w, casters[1].sphere);
    if (c.leaves) {
      casters.erase(casters.begin() + 1);
    } else if (c.poses) {
      casters[1].pose = 7;
    } else {
      casters[1] = object(1, {40, 40});
    }
    const ShadowPlan p = plan();
    EXPECT_STREQ(p.whole, "");
    ASSERT_EQ(p.still.regions.size(), 1u);
    EXPECT_EQ(p.still.regions[0].rect, under);
    EXPECT_LT(under.area(), kSize * kSize / 100) << "a small square";
    // The ground and the neighbour are drawn again there; the far one is not.
    const std::vector<int> expect = c.leaves ? std::vector<int>{0, 1} : std::vector<int>{0, 2};
    EXPECT_EQ(sorted(p.still.regions[0].casters), expect);
    EXPECT_TRUE(p.still.added.empty());
    if (c.leaves) continue;
    EXPECT_EQ(p.moving, std::vector<int>{1});
    for (int frame = 0; frame < 3 * StillShadowCache::kStillFrames; ++frame) {
      const ShadowPlan later = plan();  // it stands still again
      EXPECT_EQ(later.moving, std::vector<int>{1});
      EXPECT_FALSE(later.still.any()) << "frame " << frame;
    }
  }
}

TEST_F(ShadowCacheTest, NeighboursLeavingTogetherRedrawOneSquare) {
  plan();
  const TexelRect both{cache.texels(w, casters[1].sphere).x0, cache.texels(w, casters[1].sphere).y0,
                       cache.texels(w, casters[2].sphere).x1, cache.texels(w, casters[2].sphere).y1};
  casters = {ground(), object(3, {70, 70})};
  const ShadowPlan p = plan();
  ASSERT_EQ(p.still.regions.size(), 1u) << "overlapping squares become one";
  EXPECT_EQ(p.still.regions[0].rect, both);
  EXPECT_EQ(p.still.regions[0].casters, std::vector<int>{0});
}

TEST_F(ShadowCacheTest, AThingThatArrivesJoinsOnItsOwnOnceItHasStoodStill) {
  plan();
  casters.push_back(object(9, {50, 50}));
  for (int frame = 0; frame < StillShadowCache::kStillFrames; ++frame) {
    const ShadowPlan p = plan();
    EXPECT_EQ(p.moving, std::vector<int>{4}) << "frame " << frame << ": drawn with the movers until it settles";
    EXPECT_FALSE(p.still.any());
  }
  const ShadowPlan settled = plan();
  EXPECT_TRUE(settled.moving.empty());
  EXPECT_TRUE(settled.still.regions.empty()) << "nothing is cleared for it";
  EXPECT_EQ(settled.still.added, std::vector<int>{4});
  EXPECT_FALSE(plan().still.any());
}

// The view pans a step: the old map stays in use while the new one is drawn
// a band a frame; the bands tile the map; a thing leaving meanwhile is taken
// out of both maps.
TEST_F(ShadowCacheTest, ANewWindowIsDrawnInBandsWhileTheOldOneStaysInUse) {
  plan();
  const ShadowWindow old = w;
  w = window_at({10, 0});
  view_lo += glm::vec2(10, 0);
  view_hi += glm::vec2(10, 0);
  std::vector<TexelRect> bands;
  for (int frame = 0; frame < 4; ++frame) {
    if (frame == 1) casters.erase(casters.begin() + 3);  // the far one leaves
    if (frame == 2) casters.erase(casters.begin() + 1);  // a near one leaves
    const ShadowPlan p = plan();
    ASSERT_TRUE(p.next_on);
    EXPECT_EQ(p.next.window, w);
    EXPECT_EQ(p.still.window, old) << "frame " << frame;
    EXPECT_EQ(p.bands, 1);
    EXPECT_STREQ(p.whole, "");
    ASSERT_FALSE(p.next.regions.empty());
    bands.push_back(p.next.regions.back().rect);
    if (frame == 1) {
      EXPECT_EQ(p.still.regions.size(), 1u) << "out of the map in use";
      EXPECT_EQ(p.next.regions.size(), 1u) << "the next map's rows where it stood are yet to be drawn";
    }
    if (frame == 2) {
      EXPECT_EQ(p.still.regions.size(), 1u) << "out of the map in use";
      EXPECT_EQ(p.next.regions.size(), 1u + 1u) << "and out of the next map's drawn bands";
    }
    EXPECT_EQ(p.swap, frame == 3);
    EXPECT_EQ(cache.window(), frame == 3 ? w : old);
  }
  int y = 0;
  for (const TexelRect& b : bands) {
    EXPECT_EQ(b.x0, 0);
    EXPECT_EQ(b.x1, kSize);
    EXPECT_EQ(b.y0, y);
    y = b.y1;
  }
  EXPECT_EQ(y, kSize);
  const ShadowPlan after = plan();
  EXPECT_FALSE(after.next_on);
  EXPECT_FALSE(after.still.any());
}

TEST_F(ShadowCacheTest, AViewThatLeftTheOldWindowTakesTheNewOneAtOnce) {
  plan();
  w = window_at({60, 60});
  view_lo = {80, 80};
  view_hi = {140, 140};
  const ShadowPlan p = plan();
  EXPECT_TRUE(p.swap);
  EXPECT_EQ(p.bands, 4);
  EXPECT_EQ(cache.window(), w);
}

TEST_F(ShadowCacheTest, ChangesOverMostOfTheMapRedrawItWhole) {
  casters = {ground()};
  for (int i = 0; i < 10; ++i) casters.push_back(object(static_cast<uint64_t>(10 + i), {5.f + 10.f * i, 50}, 30.f));
  plan();
  casters.resize(1);
  const ShadowPlan p = plan();
  EXPECT_STREQ(p.whole, "most");
  ASSERT_EQ(p.still.regions.size(), 1u);
  EXPECT_EQ(p.still.regions[0].rect, (TexelRect{0, 0, kSize, kSize}));
}

}  // namespace
}  // namespace ob
