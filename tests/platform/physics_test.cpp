/*
 * Exercises the collision world, the single-shape overlap and ray tests behind it, and the pointer
 * tracker. Hand-written tables pin exact boundary cases, while seeded random scenes are compared
 * with simpler models: a point-in-shape check, an O(n^2) pair model and a brute-force ray loop.
 * The world tests share a rhythm: change proxies through update, set_enabled, create or destroy,
 * then call step() and compare the whole event list, order included. Event comparisons therefore
 * rely on handles growing in creation order within a fixture. Random tests also count what they
 * hit, so a scene that stops producing contacts fails instead of passing idly.
 */
#include "platform/physics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>

namespace ob {

// Readable failures for event lists.
void PrintTo(const CollisionWorld::PairEvent& e, std::ostream* os) {
  *os << (e.began ? "began(" : "ended(") << e.trigger << ", " << e.other << ")";
}
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// the event type and not in the anonymous one below.
void PrintTo(const PointerEvent& e, std::ostream* os) {
  // Indexed by the numeric value of the kind, so the order must follow the enumerators and a new
  // kind needs a name here, or the lookup reads past the end.
  static const char* const names[] = {"Enter", "Exit", "Down", "Up", "Click"};
  *os << names[int(e.kind)] << "(" << e.proxy << ")";
}

namespace {

using PairEvent = CollisionWorld::PairEvent;
using Kind = PointerEvent::Kind;

const float kPi = 3.14159265358979f;

// The axis may have any length except zero, which normalize would turn into NaN.
glm::quat about(glm::vec3 axis, float degrees) { return glm::angleAxis(degrees * kPi / 180.0f, glm::normalize(axis)); }

// Sizes are half extents, so the default box at the origin spans -1 to 1 on each axis. The
// quaternion constructor takes w first, which makes the default rotation the identity.
WorldShape box(glm::vec3 c, glm::vec3 h = glm::vec3(1.0f), glm::quat q = glm::quat(1, 0, 0, 0)) {
  return WorldShape::box(c, h, q);
}
WorldShape ball(glm::vec3 c, float r) { return WorldShape::sphere(c, r); }

// ---------------------------------------------------------------------------------------
// Narrow phase

struct OverlapCase {
  std::string name;
  WorldShape a;
  WorldShape b;
  // Expected answer for both argument orders. Exact contact counts as overlap.
  bool overlap;
};

// Several rows sit just either side of a limit. In sphere_near_box_corner_apart the ball's
// bounding box reaches 0.9 and so cuts into the box, yet its center is 0.4 * sqrt(3) = 0.69 from
// the corner, more than the radius of 0.5. A test on bounds alone would get that row wrong.
std::vector<OverlapCase> overlap_cases() {
  const glm::quat z45 = about({0, 0, 1}, 45);
  // Used to place two equally rotated boxes along their shared face axis: 0.999 * sqrt(2) in both
  // x and y is a center distance of 1.998, just under the 2 at which their faces meet.
  const float r2 = std::sqrt(2.0f);
  return {
      {"spheres_apart", ball({0, 0, 0}, 1), ball({2.01f, 0, 0}, 1), false},
      {"spheres_overlapping", ball({0, 0, 0}, 1), ball({1.5f, 0.2f, 0}, 1), true},
      {"spheres_touching", ball({0, 0, 0}, 1), ball({0, 2, 0}, 1), true},
      {"sphere_inside_sphere", ball({0, 0, 0}, 3), ball({0.5f, 0, 0}, 0.1f), true},
      {"sphere_touching_box_face", box({0, 0, 0}), ball({1.5f, 0, 0}, 0.5f), true},
      {"sphere_just_off_box_face", box({0, 0, 0}), ball({1.501f, 0, 0}, 0.5f), false},
      {"sphere_near_box_corner_apart", box({0, 0, 0}), ball({1.4f, 1.4f, 1.4f}, 0.5f), false},
      {"sphere_inside_box", box({0, 0, 0}, {2, 2, 2}), ball({0.3f, -0.2f, 0.1f}, 0.5f), true},
      // The rotated corner reaches x = 1.414; an unrotated box would miss.
      {"sphere_at_rotated_box_corner", box({0, 0, 0}, glm::vec3(1), z45), ball({1.8f, 0, 0}, 0.5f), true},
      // Near the unrotated corner but 0.84 off the rotated face.
      {"sphere_off_rotated_box_face", box({0, 0, 0}, glm::vec3(1), z45), ball({1.3f, 1.3f, 0}, 0.5f), false},
      {"boxes_touching_faces", box({0, 0, 0}), box({2, 0, 0}), true},
      {"boxes_just_apart", box({0, 0, 0}), box({2.001f, 0, 0}), false},
      {"boxes_far_apart", box({0, 0, 0}), box({100, -50, 30}, {3, 3, 3}), false},
      {"box_corner_into_box", box({0, 0, 0}, glm::vec3(1), z45), box({2.3f, 0, 0}), true},
      {"box_corner_short_of_box", box({0, 0, 0}, glm::vec3(1), z45), box({2.5f, 0, 0}), false},
      // Only the cross of the two edges (the x axis) separates these: every face axis
      // overlaps up to a distance of 3.83, the edges meet at 2 * sqrt(2).
      {"edges_crossed_apart", box({0, 0, 0}, glm::vec3(1), z45), box({3.2f, 0, 0}, glm::vec3(1), about({0, 1, 0}, 45)),
       false},
      {"edges_crossed_overlapping", box({0, 0, 0}, glm::vec3(1), z45),
       box({2.7f, 0, 0}, glm::vec3(1), about({0, 1, 0}, 45)), true},
      {"parallel_rotated_boxes_barely_overlapping", box({0, 0, 0}, glm::vec3(1), z45),
       box({r2 * 0.999f, r2 * 0.999f, 0}, glm::vec3(1), z45), true},
      {"point_box_inside_box", box({0, 0, 0}), box({0.5f, 0.5f, 0.5f}, glm::vec3(0)), true},
      {"negative_size_is_magnitude", box({0, 0, 0}, {-1, -1, -1}), ball({1.4f, 0, 0}, 0.5f), true},
      {"non_finite_never_overlaps", box({0, 0, 0}), ball({NAN, 0, 0}, 1), false},
  };
}

TEST(NarrowPhase, TableOfCasesBothWaysRound) {
  for (const OverlapCase& c : overlap_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shapes_overlap(c.a, c.b), c.overlap);
    EXPECT_EQ(shapes_overlap(c.b, c.a), c.overlap);
    CollisionWorld world;
    // With a as the sole trigger an overlap yields the one ordered pair (a, b), hence the count of
    // 0 or 1 below. Two triggers would yield two events.
    const ProxyId a = world.create(c.a, true, 1);
    const ProxyId b = world.create(c.b, false, 2);
    // Asked before the first step, so the answer has to come from the shapes and not from the
    // pairs that step() records.
    EXPECT_EQ(world.overlaps(a, b), c.overlap);
    // The world's pair comes from the same test, through the broad phase.
    const auto& events = world.step();
    EXPECT_EQ(events.size(), c.overlap ? 1u : 0u);
  }
}

// Any point inside both shapes proves an overlap; the test must never deny one.
bool inside(const WorldShape& s, glm::vec3 p) {
  if (s.kind == ShapeKind::Sphere) return glm::length(p - s.center) <= s.radius;
  // The conjugate undoes the rotation only for a unit quaternion. In the box's own frame the test
  // is then a plain comparison per axis, with the surface counted as inside.
  const glm::vec3 local = glm::conjugate(s.rotation) * (p - s.center);
  return std::abs(local.x) <= s.half_extents.x && std::abs(local.y) <= s.half_extents.y &&
         std::abs(local.z) <= s.half_extents.z;
}

// Fixed seeds make a failure repeatable from run to run. Every draw advances the same engine, so
// adding or removing one changes all the values that follow it.
struct Rng {
  std::mt19937 engine;
  explicit Rng(uint32_t seed) : engine(seed) {}
  // Dropping 8 bits leaves a 24-bit integer, which a float holds exactly; dividing by 2^24 maps it
  // to [0, 1). For example, a raw 0x80000000 becomes 8388608, then 0.5, so uniform(-1, 1) gives 0.
  // Rounding in the final sum can still land on hi.
  float uniform(float lo, float hi) { return lo + (hi - lo) * float(engine() >> 8) * (1.0f / 16777216.0f); }
  // Gives 0 to n - 1; n must not be zero. The modulo bias is negligible for the small n used here.
  uint32_t below(uint32_t n) { return engine() % n; }
  glm::vec3 point(float extent) {
    // Braced initializers are evaluated left to right, so the draws go to x, y and z in that
    // order.
    return {uniform(-extent, extent), uniform(-extent, extent), uniform(-extent, extent)};
  }
  // Spread like a level: wide and low.
  glm::vec3 level_point(float extent) { return {uniform(-extent, extent), uniform(-2, 2), uniform(-extent, extent)}; }
  glm::quat rotation() {
    glm::vec3 axis(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
    // An axis close to zero length has no dependable direction, and normalizing an exact zero
    // would put NaN into the shape, so a fixed axis takes its place.
    if (glm::length(axis) < 1e-3f) axis = {0, 1, 0};
    return glm::angleAxis(uniform(-kPi, kPi), glm::normalize(axis));
  }
  WorldShape shape(glm::vec3 center, float lo, float hi) {
    // Spheres and boxes come up about equally often. A sphere uses one further draw, a box three
    // for its size and then those of its rotation.
    if (below(2) == 0) return ball(center, uniform(lo, hi));
    return box(center, {uniform(lo, hi), uniform(lo, hi), uniform(lo, hi)}, rotation());
  }
};

// A one-sided check: a shared point proves overlap, but finding none among the samples proves
// nothing, so such pairs are left unjudged.
TEST(NarrowPhase, NeverDeniesASharedPoint) {
  Rng rng(7);
  int witnessed = 0;
  for (int n = 0; n < 3000; ++n) {
    const WorldShape a = rng.shape(rng.point(1.5f), 0.2f, 1.2f);
    const WorldShape b = rng.shape(rng.point(1.5f), 0.2f, 1.2f);
    for (int k = 0; k < 40; ++k) {
      // Sample points inside a, test them against b.
      glm::vec3 p;
      if (a.kind == ShapeKind::Sphere) {
        // A point in the cube from -1 to 1 is at most sqrt(3) from its center. Scaling by radius /
        // sqrt(3) therefore keeps the sample within the sphere: the corner (1, 1, 1) lands right
        // on the surface.
        p = a.center + rng.point(1.0f) * (a.radius / std::sqrt(3.0f));
      } else {
        // Picked in the box's own frame, where staying inside is one range per axis, and then
        // rotated out into the world.
        const glm::vec3 local(rng.uniform(-1, 1) * a.half_extents.x, rng.uniform(-1, 1) * a.half_extents.y,
                              rng.uniform(-1, 1) * a.half_extents.z);
        p = a.center + a.rotation * local;
      }
      // One witness settles the pair, so the remaining samples are skipped and each pair adds at
      // most one to the count.
      if (inside(b, p)) {
        ++witnessed;
        ASSERT_TRUE(shapes_overlap(a, b)) << "pair " << n;
        ASSERT_TRUE(shapes_overlap(b, a)) << "pair " << n;
        break;
      }
    }
  }
  // Without enough witnesses the assertions above would hardly ever run and the test would pass
  // without checking anything.
  EXPECT_GT(witnessed, 500);
}

// Face to face under any rotation is touching, so it overlaps. Parallel edges make the
// edge-cross axes degenerate; rounding there must not separate the boxes.
TEST(NarrowPhase, RotatedBoxesFaceToFaceCountAsTouching) {
  Rng rng(11);
  const glm::vec3 quarter_axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int n = 0; n < 1000; ++n) {
    // Quarter turns keep the faces on world axes, where the grid's boxes touch too.
    const glm::quat q = n % 2 == 0 ? rng.rotation() : about(quarter_axes[rng.below(3)], 90.0f * (1 + rng.below(3)));
    // The ranges mix slabs up to 80 long with ones as thin as 0.01, proportions at which rounding
    // in the rotated axes shows most.
    const glm::vec3 ha(rng.uniform(0.5f, 40), rng.uniform(0.005f, 1), rng.uniform(0.1f, 2));
    const glm::vec3 hb(rng.uniform(0.5f, 40), rng.uniform(0.005f, 1), rng.uniform(0.1f, 2));
    const WorldShape a = box(rng.point(2), ha, q);
    // In a's frame the faces meet along y: with half heights 0.5 and 0.25 the centers are 0.75
    // apart. The x and z parts keep b's center above a's top face, so the contact is never just
    // past an edge.
    const glm::vec3 offset(rng.uniform(-1, 1) * ha.x, ha.y + hb.y, rng.uniform(-1, 1) * ha.z);
    const WorldShape b = box(a.center + q * offset, hb, q);
    ASSERT_TRUE(shapes_overlap(a, b)) << n;
    CollisionWorld world;
    world.create(a, true, 0);
    world.create(b, false, 1);
    // The world must find the contact too, so the bounds used by its broad phase may not lose a
    // pair whose faces merely meet.
    ASSERT_EQ(world.step().size(), 1u) << n;
    // Lifted clear of the face they no longer touch.
    const WorldShape lifted = box(a.center + q * (offset + glm::vec3(0, 0.01f, 0)), hb, q);
    // A gap of 0.01 has to be seen as a gap, which limits how much tolerance the touching rule can
    // use.
    ASSERT_FALSE(shapes_overlap(a, lifted)) << n;
  }
}

// ---------------------------------------------------------------------------------------
// Trigger pairs

class TriggerPairs : public ::testing::Test {
 protected:
  CollisionWorld world;
  // Default member initializers run in declaration order, so the world exists first and the volume
  // gets its handle before the player. The expected lists, sorted by handle, depend on that.
  ProxyId volume = world.create(box({0, 0, 0}), true, 100);
  // Starts well outside. With radius 0.5 against a volume reaching 1, the player is in contact
  // while its |x| is at most 1.5.
  ProxyId player = world.create(ball({5, 0, 0}, 0.5f), false, 200);

  // Returns a copy, so a test can hold a result while it goes on changing the world.
  std::vector<PairEvent> step() { return world.step(); }
  // A failing ASSERT leaves only this helper; the calling test carries on with its next line.
  void move_player(float x) { ASSERT_TRUE(world.update(player, ball({x, 0, 0}, 0.5f))); }
};

TEST_F(TriggerPairs, EnterOnceStayQuietLeaveOnce) {
  EXPECT_TRUE(step().empty());
  move_player(1.2f);
  EXPECT_EQ(step(), (std::vector<PairEvent>{{volume, player, true}}));
  // All of these lie within the contact distance of 1.5, so the pair persists and persisting is
  // not reported.
  for (float x : {1.0f, 0.0f, -1.4f}) {
    move_player(x);
    EXPECT_TRUE(step().empty()) << x;
  }
  // The near edge of the ball is now at -1.1, past the volume's side at -1.
  move_player(-1.6f);
  EXPECT_EQ(step(), (std::vector<PairEvent>{{volume, player, false}}));
  EXPECT_TRUE(step().empty());
  EXPECT_EQ(world.pair_count(), 0u);
}

// Events come from comparing the state at one step with that at the previous step. Positions
// passed through in between leave no trace.
TEST_F(TriggerPairs, OutAndBackBetweenStepsIsNoEvent) {
  move_player(0);
  // Consumes the enter event, so that the empty list below speaks for the two moves alone.
  step();
  move_player(9);
  move_player(0.5f);
  EXPECT_TRUE(step().empty());
}

TEST_F(TriggerPairs, CreatedInsideBeginsOnNextStep) {
  const ProxyId late = world.create(box({0.5f, 0, 0}, glm::vec3(0.2f)), false, 300);
  EXPECT_EQ(step(), (std::vector<PairEvent>{{volume, late, true}}));
}

TEST_F(TriggerPairs, DisabledInsideDropsSilentlyAndReentersWhenEnabled) {
  move_player(0);
  ASSERT_EQ(step().size(), 1u);
  ASSERT_TRUE(world.set_enabled(player, false));
  // The pair is gone as soon as set_enabled returns, without waiting for a step. That is why the
  // following step has nothing to end.
  EXPECT_EQ(world.pair_count(), 0u);
  EXPECT_TRUE(step().empty());
  move_player(0.3f);  // moving while inactive is remembered, still no event
  EXPECT_TRUE(step().empty());
  ASSERT_TRUE(world.set_enabled(player, true));
  EXPECT_EQ(step(), (std::vector<PairEvent>{{volume, player, true}}));
}

// Unlike moving out and back, disabling discards the pair at once, so the next step finds it new.
// A listener therefore gets a second begin with no end between the two.
TEST_F(TriggerPairs, DisablingAndEnablingBeforeAStepReportsAFreshEnter) {
  move_player(0);
  step();
  world.set_enabled(player, false);
  world.set_enabled(player, true);
  EXPECT_EQ(step(), (std::vector<PairEvent>{{volume, player, true}}));
}

TEST_F(TriggerPairs, DisabledVolumeDropsItsPairsAndComesBackWithThem) {
  move_player(0);
  step();
  world.set_enabled(volume, false);
  EXPECT_TRUE(step().empty());
  world.set_enabled(volume, true);
  EXPECT_EQ(step(), (std::vector<PairEvent>{{volume, player, true}}));
}

TEST_F(TriggerPairs, DestroyDropsWithoutEndAndStaleHandlesMiss) {
  move_player(0);
  step();
  ASSERT_TRUE(world.destroy(player));
  EXPECT_TRUE(step().empty());
  EXPECT_FALSE(world.destroy(player));
  EXPECT_FALSE(world.update(player, ball({0, 0, 0}, 1)));
  EXPECT_FALSE(world.set_enabled(player, true));
  EXPECT_FALSE(world.contains(player));
  // The freed storage is reused under a new handle.
  const ProxyId next = world.create(ball({0, 0, 0}, 1), false, 201);
  // If the reused slot gave back the same handle, a holder of the old one would silently act on
  // the new proxy.
  EXPECT_NE(next, player);
  EXPECT_FALSE(world.contains(player));
  EXPECT_EQ(world.user(next), 201u);
  EXPECT_EQ(step(), (std::vector<PairEvent>{{volume, next, true}}));
}

TEST_F(TriggerPairs, DestroyedVolumeEndsNothing) {
  move_player(0);
  step();
  world.destroy(volume);
  EXPECT_TRUE(step().empty());
  EXPECT_EQ(world.size(), 1u);
}

TEST_F(TriggerPairs, TwoTriggersInsideEachOtherBothHear) {
  const ProxyId second = world.create(ball({0.5f, 0, 0}, 1), true, 300);
  const auto events = step();
  // A pair is ordered as (trigger, other), so two triggers make two pairs, one heard by each. They
  // are listed by trigger, then by other.
  ASSERT_EQ(events, (std::vector<PairEvent>{{volume, second, true}, {second, volume, true}}));
  // Spans 9 to 11, clear of both the volume and the player at 5, so no new pair mixes with the two
  // ends.
  world.update(second, ball({10, 0, 0}, 1));
  EXPECT_EQ(step(), (std::vector<PairEvent>{{volume, second, false}, {second, volume, false}}));
}

TEST_F(TriggerPairs, SolidsAmongThemselvesMakeNoPairs) {
  world.create(box({5, 0, 0}), false, 300);  // overlaps the player
  EXPECT_TRUE(step().empty());
}

TEST_F(TriggerPairs, RejectedShapeKeepsTheLastGoodOne) {
  move_player(0);
  step();
  EXPECT_FALSE(world.update(player, ball({NAN, 0, 0}, 0.5f)));
  EXPECT_FALSE(world.update(player, ball({0, 0, 0}, INFINITY)));
  // Each number is finite, but center plus half extent is 6e38, beyond the float maximum of about
  // 3.4e38. The check has to cover the resulting bounds, not just the inputs.
  EXPECT_FALSE(world.update(player, box({3e38f, 0, 0}, {3e38f, 1, 1})));
  // The player still counts as inside, since a rejected update leaves both its shape and its pair
  // alone.
  EXPECT_TRUE(step().empty());
  EXPECT_EQ(world.shape(player)->center, glm::vec3(0));
}

TEST_F(TriggerPairs, BadShapeAtCreationJoinsOnFirstGoodUpdate) {
  // Creation still hands out a valid handle. Until a good shape arrives the proxy takes no part in
  // steps or ray casts, and shape() returns nothing for it.
  const ProxyId later = world.create(ball({0, NAN, 0}, 1), false, 300);
  ASSERT_NE(later, kNoProxy);
  EXPECT_TRUE(step().empty());
  // The volume lies on this ray too, but it is a trigger and is skipped by default, so an empty
  // result says something about the new proxy.
  EXPECT_FALSE(world.raycast({0, 0, -5}, {0, 0, 1}, 10));
  EXPECT_FALSE(world.shape(later));
  ASSERT_TRUE(world.update(later, ball({0, 0, 0}, 1)));
  EXPECT_EQ(step(), (std::vector<PairEvent>{{volume, later, true}}));
  EXPECT_EQ(world.raycast({0, 0, -5}, {0, 0, 1}, 10)->proxy, later);
}

// ---------------------------------------------------------------------------------------
// Broad phase against brute force

struct RefProxy {
  WorldShape shape;
  bool trigger;
  bool enabled;
};

// O(n^2) model of the pair rules.
class ReferenceWorld {
 public:
  std::map<ProxyId, RefProxy> proxies;
  // The (trigger, other) pairs as of the last step, less those dropped since.
  std::set<std::pair<ProxyId, ProxyId>> pairs;

  // Has to be called whenever the real world disables or destroys a proxy. Otherwise the next step
  // here would report ends that the world deliberately leaves out.
  void drop(ProxyId id) {
    std::erase_if(pairs, [id](const auto& p) { return p.first == id || p.second == id; });
  }
  std::vector<PairEvent> step() {
    std::set<std::pair<ProxyId, ProxyId>> now;
    for (const auto& [t, tp] : proxies) {
      if (!tp.trigger || !tp.enabled) continue;
      for (const auto& [o, op] : proxies) {
        // The other side may be a trigger as well, so two overlapping triggers are entered once in
        // each order.
        if (o != t && op.enabled && shapes_overlap(tp.shape, op.shape)) now.insert({t, o});
      }
    }
    std::vector<PairEvent> events;
    // Pairs that were there and are missing now have ended; the loop after this finds the reverse,
    // pairs that have just begun.
    for (const auto& p : pairs)
      if (!now.contains(p)) events.push_back({p.first, p.second, false});
    for (const auto& p : now)
      if (!pairs.contains(p)) events.push_back({p.first, p.second, true});
    // Merges ends and begins into one order by trigger and other. A pair is in one of the two
    // groups at most, so no two events compare equal and the order is fully determined.
    std::sort(events.begin(), events.end(), [](const PairEvent& a, const PairEvent& b) {
      return std::pair(a.trigger, a.other) < std::pair(b.trigger, b.other);
    });
    pairs = std::move(now);
    return events;
  }
};

class BroadPhase : public ::testing::TestWithParam<CollisionSettings> {};

TEST_P(BroadPhase, SameEventsAsBruteForceOverAMovingScene) {
  CollisionWorld world(GetParam());
  ReferenceWorld ref;
  Rng rng(20240611);
  std::vector<ProxyId> ids;
  // Returns nothing because ASSERT macros need a void function; the new handle goes out through
  // ids instead. The same shape is given to both worlds.
  auto make = [&](const WorldShape& shape, bool trigger) {
    const ProxyId id = world.create(shape, trigger, ids.size());
    ASSERT_NE(id, kNoProxy);
    ref.proxies[id] = {shape, trigger, true};
    ids.push_back(id);
  };
  const float extent = 30.0f;
  for (int i = 0; i < 500; ++i) {
    // One in ten of the scattered shapes is a trigger, 50 in all, and these may be larger so that
    // they catch more neighbours.
    const bool trigger = i % 10 == 0;
    make(rng.shape(rng.level_point(extent), 0.2f, trigger ? 4.0f : 2.5f), trigger);
  }
  // Big ones that take the grid's other path: ground, a wide volume.
  make(box({0, -1, 0}, {60, 0.5f, 60}), false);
  make(box({10, 0, 0}, {25, 6, 4}, about({0, 1, 0}, 30)), true);

  size_t began = 0;
  size_t ended = 0;
  for (int frame = 0; frame < 200; ++frame) {
    // Now and then a frame where nothing moves: every pair must stand as it was.
    const bool still = frame % 7 == 3;
    for (size_t n = 0; n < ids.size() && !still; ++n) {
      const ProxyId id = ids[n];
      RefProxy& rp = ref.proxies[id];
      // Out of 100: 0 to 14 nudge, 15 and 16 teleport, 17 and 18 toggle, 19 may replace, and 20 to
      // 24 push the same shape again. A 19 that fails its extra conditions falls through to the
      // last branch. Disabled proxies are moved as well, so their shape must be kept up to date
      // while inactive.
      const uint32_t roll = rng.below(100);
      if (roll < 15) {
        WorldShape s = rp.shape;
        s.center += rng.point(0.6f);
        // Repeated multiplication lets a quaternion drift from unit length over the 200 frames,
        // and both overlap checks and bounds expect a pure rotation.
        if (s.kind == ShapeKind::Box) s.rotation = glm::normalize(s.rotation * about({0, 1, 0}, rng.uniform(-20, 20)));
        rp.shape = s;
        ASSERT_TRUE(world.update(id, s));
      } else if (roll < 17) {
        rp.shape.center = rng.level_point(extent * 1.3f);  // teleport, across cells and signs
        ASSERT_TRUE(world.update(id, rp.shape));
      } else if (roll < 19) {
        rp.enabled = !rp.enabled;
        ASSERT_TRUE(world.set_enabled(id, rp.enabled));
        // Needed only when disabling: while a proxy is off it has no pairs, and after enabling its
        // overlaps count as new.
        if (!rp.enabled) ref.drop(id);
      } else if (roll == 19 && n < 500 && rng.below(4) == 0) {
        // Replace with a new proxy: the old one leaves without an end.
        ASSERT_TRUE(world.destroy(id));
        ref.drop(id);
        const bool trigger = rp.trigger;
        ref.proxies.erase(id);
        const WorldShape shape = rng.shape(rng.level_point(extent), 0.2f, 2.5f);
        const ProxyId fresh = world.create(shape, trigger, n);
        ASSERT_NE(fresh, kNoProxy);
        ref.proxies[fresh] = {shape, trigger, true};
        // The replacement keeps the slot in ids, so the two big shapes stay at 500 and 501, where
        // the n < 500 condition shields them from being replaced.
        ids[n] = fresh;
      } else if (roll < 25) {
        ASSERT_TRUE(world.update(id, rp.shape));  // pushed again unchanged, as a standing object's is
      }
    }
    const std::vector<PairEvent> expected = ref.step();
    const std::vector<PairEvent>& got = world.step();
    ASSERT_EQ(got, expected) << "frame " << frame;
    for (const PairEvent& e : got) (e.began ? began : ended) += 1;
  }
  // Proves that the scene was busy. Two worlds that both reported nothing would agree as well.
  EXPECT_GT(began, 500u) << ended;
  EXPECT_GT(ended, 500u) << began;
}

// Names are picked by position, so they must stay in the order of the value list below, and
// another settings entry needs another name.
std::string settings_name(const ::testing::TestParamInfo<CollisionSettings>& info) {
  static const char* const names[] = {"Default", "SmallCellsFewBuckets", "NoSlack"};
  return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Settings, BroadPhase,
                         ::testing::Values(CollisionSettings{},
                                           // Small cells, few buckets: shared buckets and many big proxies.
                                           CollisionSettings{1.0f, 0.1f, 16, 8},
                                           // No slack: every move relinks.
                                           CollisionSettings{2.0f, 0.0f, 256, 64}),
                         settings_name);

// ---------------------------------------------------------------------------------------
// Ray casts

class RayCasts : public ::testing::Test {
 protected:
  CollisionWorld world;
  // Three unit boxes along +x with a trigger in front of them.
  ProxyId near_box = world.create(box({5, 0, 0}), false, 1);
  // The boxes cover x from 4 to 6, 9 to 11 and 14 to 16, and the trigger 1.5 to 2.5. The distances
  // expected in these tests come from those faces.
  ProxyId mid_box = world.create(box({10, 0, 0}), false, 2);
  ProxyId far_box = world.create(box({15, 0, 0}), false, 3);
  ProxyId volume = world.create(ball({2, 0, 0}, 0.5f), true, 4);

  std::vector<ProxyId> hits_along_x(float max_distance, glm::vec3 origin = {0, 0, 0},
                                    TriggerQuery q = TriggerQuery::Ignore) {
    std::vector<CollisionWorld::RayHit> hits;
    world.raycast_all(origin, {1, 0, 0}, max_distance, hits, q);
    std::vector<ProxyId> ids;
    for (const auto& h : hits) ids.push_back(h.proxy);
    return ids;
  }
};

TEST_F(RayCasts, NearestFirstThroughThreeBoxes) {
  std::vector<CollisionWorld::RayHit> hits;
  // Insertion order must not matter: add a fourth box behind, created last but hit first.
  const ProxyId closest = world.create(box({3.5f, 0, 0}, glm::vec3(0.25f)), false, 5);
  // The direction is 3 long on purpose: distances must come out in world units, not in multiples
  // of the direction. The nearest face is at 3.5 - 0.25 = 3.25.
  world.raycast_all({0, 0, 0}, {3, 0, 0}, 100, hits);
  ASSERT_EQ(hits.size(), 4u);
  const ProxyId order[] = {closest, near_box, mid_box, far_box};
  const float distances[] = {3.25f, 4, 9, 14};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(hits[i].proxy, order[i]);
    EXPECT_FLOAT_EQ(hits[i].distance, distances[i]);
    EXPECT_FLOAT_EQ(hits[i].point.x, distances[i]);
    EXPECT_EQ(hits[i].normal, glm::vec3(-1, 0, 0));
  }
  EXPECT_EQ(hits[1].user, 1u);
  const auto nearest = world.raycast({0, 0, 0}, {1, 0, 0}, 100);
  ASSERT_TRUE(nearest);
  EXPECT_EQ(nearest->proxy, closest);
}

TEST_F(RayCasts, TriggersSkippedUnlessAskedFor) {
  EXPECT_EQ(hits_along_x(100), (std::vector<ProxyId>{near_box, mid_box, far_box}));
  EXPECT_EQ(hits_along_x(100, {0, 0, 0}, TriggerQuery::Include),
            (std::vector<ProxyId>{volume, near_box, mid_box, far_box}));
  EXPECT_EQ(world.raycast({0, 0, 0}, {1, 0, 0}, 100, TriggerQuery::Include)->proxy, volume);
}

TEST_F(RayCasts, MaxDistanceBoundsInclusively) {
  EXPECT_EQ(hits_along_x(9), (std::vector<ProxyId>{near_box, mid_box}));
  // The second box's face is at 9, so a limit of 9 includes it and 8.99 does not.
  EXPECT_EQ(hits_along_x(8.99f), (std::vector<ProxyId>{near_box}));
  EXPECT_TRUE(hits_along_x(3.9f).empty());
  EXPECT_FALSE(world.raycast({0, 0, 0}, {1, 0, 0}, 3.9f));
  EXPECT_EQ(world.raycast({0, 0, 0}, {1, 0, 0}, 4.0f)->proxy, near_box);
}

TEST_F(RayCasts, OriginInsideAColliderSkipsIt) {
  // The ray starts within the first box, which reports neither a hit at distance zero nor one
  // where the ray leaves it.
  EXPECT_EQ(hits_along_x(100, {5, 0.5f, 0}), (std::vector<ProxyId>{mid_box, far_box}));
  const auto hit = world.raycast({5, 0.5f, 0}, {1, 0, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->proxy, mid_box);
  EXPECT_FLOAT_EQ(hit->distance, 4);
}

TEST_F(RayCasts, OriginOnTheSurfaceHitsOnlyWhenHeadingIn) {
  // At x = 4 the ray enters the first box at distance 0. At x = 6 it stands on the far face
  // heading out, and that box is left out.
  EXPECT_EQ(hits_along_x(100, {4, 0, 0}), (std::vector<ProxyId>{near_box, mid_box, far_box}));
  EXPECT_FLOAT_EQ(world.raycast({4, 0, 0}, {1, 0, 0}, 100)->distance, 0);
  EXPECT_EQ(hits_along_x(100, {6, 0, 0}), (std::vector<ProxyId>{mid_box, far_box}));
}

TEST_F(RayCasts, DisabledAndDestroyedAreNotHit) {
  world.set_enabled(near_box, false);
  world.destroy(mid_box);
  EXPECT_EQ(hits_along_x(100), (std::vector<ProxyId>{far_box}));
}

TEST_F(RayCasts, RotatedBoxAndSphereGiveDistanceAndNormal) {
  // Sits above the origin, away from the row of boxes, so a ray along y meets nothing else. The
  // expected distance is 10 - 1.1547 = 8.8453.
  const ProxyId tilted = world.create(box({0, 10, 0}, glm::vec3(1), about({0, 0, 1}, 30)), false, 6);
  const auto hit = world.raycast({0, 0, 0}, {0, 1, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->proxy, tilted);
  // The box's local y axis is (-sin 30, cos 30): its face is 1 / cos 30 along the ray.
  EXPECT_NEAR(hit->distance, 10 - 1 / std::cos(kPi / 6), 1e-5f);
  EXPECT_NEAR(hit->normal.x, std::sin(kPi / 6), 1e-5f);
  EXPECT_NEAR(hit->normal.y, -std::cos(kPi / 6), 1e-5f);

  const ProxyId orb = world.create(ball({0, 0, -10}, 1), false, 7);
  const auto down = world.raycast({0, 0, 0}, {0, 0, -2}, 100);  // any length of direction
  ASSERT_TRUE(down);
  EXPECT_EQ(down->proxy, orb);
  EXPECT_FLOAT_EQ(down->distance, 9);
  EXPECT_NEAR(glm::length(down->normal - glm::vec3(0, 0, 1)), 0, 1e-6f);
  EXPECT_FALSE(world.raycast({0, 0, -10}, {0, 0, -1}, 100));  // from the sphere's center
  EXPECT_FALSE(world.raycast({0, 1.01f, 0}, {0, 0, -1}, 100));  // grazing past
}

TEST_F(RayCasts, BadRaysHitNothing) {
  // Starts with a leftover entry to show that raycast_all empties the list even when it rejects
  // the ray.
  std::vector<CollisionWorld::RayHit> hits{{1, 1, {}, {}, 1}};
  world.raycast_all({0, 0, 0}, {0, 0, 0}, 100, hits);
  EXPECT_TRUE(hits.empty());
  EXPECT_FALSE(world.raycast({0, 0, 0}, {NAN, 0, 0}, 100));
  EXPECT_FALSE(world.raycast({0, INFINITY, 0}, {1, 0, 0}, 100));
  EXPECT_FALSE(world.raycast({0, 0, 0}, {1, 0, 0}, -1));
  EXPECT_FALSE(world.raycast({0, 0, 0}, {1, 0, 0}, NAN));
  // An infinite range is a valid request for no limit, unlike the NaN range or the infinite origin
  // above.
  EXPECT_EQ(world.raycast({0, 0, 0}, {1, 0, 0}, INFINITY)->proxy, near_box);
}

TEST(RayCastShape, AgreesWithTheWorldOnRandomRays) {
  Rng rng(99);
  CollisionWorld world;
  std::vector<WorldShape> shapes;
  for (int i = 0; i < 40; ++i) {
    shapes.push_back(rng.shape(rng.point(10), 0.3f, 2.0f));
    // The user value is the index into shapes, which lets a hit in the world be matched with the
    // brute-force winner.
    world.create(shapes.back(), false, uint64_t(i));
  }
  int hits = 0;
  for (int n = 0; n < 500; ++n) {
    const glm::vec3 origin = rng.point(15);
    // The small z offset keeps an all-zero draw from being normalized into NaN.
    const glm::vec3 dir = glm::normalize(rng.point(1) + glm::vec3(0, 0, 1e-3f));
    const auto got = world.raycast(origin, dir, 30);
    // Brute force over the shapes with the single-shape cast.
    std::optional<std::pair<float, uint64_t>> best;
    for (size_t i = 0; i < shapes.size(); ++i) {
      const auto h = raycast_shape(shapes[i], origin, dir, 30);
      // Keeps the nearest hit. With the strict comparison a tie would stay with the lower index.
      if (h && (!best || h->distance < best->first)) best = std::pair(h->distance, uint64_t(i));
    }
    ASSERT_EQ(got.has_value(), best.has_value()) << n;
    if (!got) continue;
    ++hits;
    EXPECT_EQ(got->user, best->second);
    // The reported point lies on the surface of what was hit.
    const WorldShape& s = shapes[got->user];
    // Size is changed for both kinds at once, as inside() reads just the field that fits the
    // shape. A point inside the grown copy and outside the shrunk one lies within about 0.001 of
    // the surface.
    WorldShape grown = s;
    grown.radius += 1e-3f;
    grown.half_extents += glm::vec3(1e-3f);
    WorldShape shrunk = s;
    shrunk.radius -= 1e-3f;
    shrunk.half_extents -= glm::vec3(1e-3f);
    EXPECT_TRUE(inside(grown, got->point));
    EXPECT_FALSE(inside(shrunk, got->point));
    EXPECT_NEAR(glm::length(got->normal), 1, 1e-4f);
    // The normal has to face the ray's origin, which holds because rays hit shapes on the way in
    // only.
    EXPECT_LT(glm::dot(got->normal, dir), 0);
  }
  EXPECT_GT(hits, 50);
}

// ---------------------------------------------------------------------------------------
// Pointer

struct PointerFrame {
  // Both nullopt and kNoProxy stand for nothing under the pointer.
  std::optional<ProxyId> hovered;
  // Marks the frame in which the button went down. It is false while the button is merely held,
  // and a frame can carry both a press and a release.
  bool pressed;
  bool released;
  std::vector<PointerEvent> expected;
};

struct PointerCase {
  std::string name;
  std::vector<PointerFrame> frames;
};

TEST(PointerTracker, TableOfSequences) {
  const std::optional<ProxyId> none;
  // Hover changes come first, exit before enter, and button events follow. Up goes to the proxy
  // that was pressed; Click is added only if that proxy is hovered at release. With both flags
  // set, a press already held is released before the new one starts, while otherwise the frame is
  // a tap, Down and then Up.
  const std::vector<PointerCase> cases = {
      {"exit_of_old_before_enter_of_new",
       {{1, false, false, {{Kind::Enter, 1}}},
        {1, false, false, {}},
        {2, false, false, {{Kind::Exit, 1}, {Kind::Enter, 2}}},
        {none, false, false, {{Kind::Exit, 2}}},
        {kNoProxy, false, false, {}}}},
      {"click_on_same_proxy",
       {{1, true, false, {{Kind::Enter, 1}, {Kind::Down, 1}}},
        {1, false, true, {{Kind::Up, 1}, {Kind::Click, 1}}}}},
      {"up_goes_to_press_origin_without_click",
       {{1, true, false, {{Kind::Enter, 1}, {Kind::Down, 1}}},
        {2, false, false, {{Kind::Exit, 1}, {Kind::Enter, 2}}},
        {2, false, true, {{Kind::Up, 1}}}}},
      {"released_over_nothing",
       {{1, true, false, {{Kind::Enter, 1}, {Kind::Down, 1}}},
        {none, false, true, {{Kind::Exit, 1}, {Kind::Up, 1}}}}},
      {"left_and_came_back_still_clicks",
       {{1, true, false, {{Kind::Enter, 1}, {Kind::Down, 1}}},
        {none, false, false, {{Kind::Exit, 1}}},
        {1, false, true, {{Kind::Enter, 1}, {Kind::Up, 1}, {Kind::Click, 1}}}}},
      {"press_over_nothing_gives_nothing_on_release",
       {{none, true, false, {}}, {1, false, true, {{Kind::Enter, 1}}}}},
      {"tap_within_one_frame",
       {{3, true, true, {{Kind::Enter, 3}, {Kind::Down, 3}, {Kind::Up, 3}, {Kind::Click, 3}}}}},
      {"held_press_released_then_new_press_in_one_frame",
       {{1, true, false, {{Kind::Enter, 1}, {Kind::Down, 1}}},
        {2, true, true, {{Kind::Exit, 1}, {Kind::Enter, 2}, {Kind::Up, 1}, {Kind::Down, 2}}},
        {2, false, true, {{Kind::Up, 2}, {Kind::Click, 2}}}}},
      {"release_without_press_is_ignored", {{1, false, true, {{Kind::Enter, 1}}}}},
  };
  for (const PointerCase& c : cases) {
    SCOPED_TRACE(c.name);
    PointerTracker tracker;
    // The stale click must vanish on the first call, since frame() replaces the contents of the
    // list and does not append to them.
    std::vector<PointerEvent> out{{Kind::Click, 99}};
    for (size_t f = 0; f < c.frames.size(); ++f) {
      const PointerFrame& frame = c.frames[f];
      tracker.frame(frame.hovered, frame.pressed, frame.released, out);
      EXPECT_EQ(out, frame.expected) << "frame " << f;
    }
  }
}

TEST(PointerTracker, ForgottenProxyGetsNoExitUpOrClick) {
  PointerTracker tracker;
  std::vector<PointerEvent> out;
  tracker.frame(1, true, false, out);
  // Clears the proxy both as the hovered one and as the origin of the press, so neither the next
  // move nor the next release can mention it.
  tracker.forget(1);
  EXPECT_FALSE(tracker.hovered());
  EXPECT_FALSE(tracker.press_origin());
  tracker.frame(std::nullopt, false, false, out);
  EXPECT_TRUE(out.empty());
  // The release finds no press to answer, so proxy 2 gets its enter and no Up appears for proxy 1.
  tracker.frame(2, false, true, out);
  EXPECT_EQ(out, (std::vector<PointerEvent>{{Kind::Enter, 2}}));
  // Back under the pointer: a fresh enter.
  tracker.frame(1, false, false, out);
  EXPECT_EQ(out, (std::vector<PointerEvent>{{Kind::Exit, 2}, {Kind::Enter, 1}}));
  // Forgetting something else changes nothing.
  tracker.forget(7);
  tracker.frame(std::nullopt, false, false, out);
  EXPECT_EQ(out, (std::vector<PointerEvent>{{Kind::Exit, 1}}));
}

}  // namespace
}  // namespace ob
