/*
 * Exercises navigation from mesh building through path queries to agents walking in fixed steps.
 * Worlds are built from plain boxes, some walkable and some carved out as obstacles; path queries
 * fill a caller-owned NavPath, and agents keep their whole state in a NavAgentState that
 * nav_advance() moves by one step. Obstacles can be added or removed after the build, and such
 * changes stay pending until an update or a query applies them. Expected positions are computed
 * from the boxes themselves, with tolerances for the agent radius and for the cell size of the
 * mesh.
 */
#include "platform/navigation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

namespace ob {
namespace {

// One simulation step. Loop counts such as 60 * 20 are therefore seconds of walking, here 20.
constexpr float kDt = 1.f / 60;
// The defaults that build() uses. Distance tolerances are derived from these values, so they
// follow if the defaults change.
const NavBuildSettings kSettings{};

// 60×60 ground with its top at y = 0, and an island rising 3 above it: walkable on
// top but out of reach with a climb of 0.5.
const NavBox kGround{{0, -0.5f, 0}, {30, 0.5f, 30}};
// Centre 1.5 and half height 1.5 put the top at y = 3. The footprint runs from 12 to 18 in both x
// and z.
const NavBox kIsland{{15, 1.5f, 15}, {3, 1.5f, 3}};

// Reports a failed build with its message but still returns null, since a helper with a return
// value cannot use ASSERT. Callers that go on to use the world check it themselves.
std::unique_ptr<NavWorld> build(std::vector<NavBox> walkable, std::vector<NavBox> obstacles = {},
                                const NavBuildSettings& settings = kSettings) {
  std::string error;
  auto world = NavWorld::build(walkable, obstacles, settings, &error);
  EXPECT_TRUE(world) << error;
  return world;
}

// Ignores height, because mesh points may sit slightly off the true ground level.
float distance_xz(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

// Horizontal distance from p to the footprint of an unrotated box (0 inside).
float distance_to_footprint(glm::vec3 p, const NavBox& box) {
  // For x = 20 against the island this is |20 - 15| - 3 = 2. Inside the extent the difference is
  // negative, and clamping it to 0 leaves just the other axis to count.
  const float dx = std::max(0.f, std::abs(p.x - box.center.x) - box.half_extents.x);
  const float dz = std::max(0.f, std::abs(p.z - box.center.z) - box.half_extents.z);
  return std::sqrt(dx * dx + dz * dz);
}

// Footprint distance for a box rotated about Y, measured in the box's own frame.
float distance_to_rotated_footprint(glm::vec3 p, const NavBox& box) {
  // Turning by the negative yaw undoes the box's rotation. The offset is passed with w = 0, as a
  // direction, so it is rotated about the box's centre.
  const glm::mat4 to_local =
      glm::rotate(glm::mat4(1), glm::radians(-box.yaw_degrees), glm::vec3(0, 1, 0));
  const glm::vec3 local = glm::vec3(to_local * glm::vec4(p - box.center, 0));
  // The point is put back around the centre, and the copy of the box has yaw 0, so the unrotated
  // helper measures in the box's own axes.
  return distance_to_footprint(box.center + local, NavBox{box.center, box.half_extents, 0});
}

// The direction of a rotated box's local x axis in the world. A yaw of 90 gives (0, 0, -1).
glm::vec3 yaw_axis_x(float yaw_degrees) {
  return glm::vec3(glm::rotate(glm::mat4(1), glm::radians(yaw_degrees), glm::vec3(0, 1, 0)) *
                   glm::vec4(1, 0, 0, 0));
}

// Points every 0.1 along the path's segments.
std::vector<glm::vec3> samples(const NavPath& path) {
  // A path with fewer than two corners yields no samples, and loops over them would then check
  // nothing, so tests assert the path's status first.
  std::vector<glm::vec3> out;
  for (size_t i = 1; i < path.corners.size(); ++i) {
    const glm::vec3 a = path.corners[i - 1], b = path.corners[i];
    // At least one step, so that a segment shorter than 0.1 does not divide by zero below.
    // Rounding down makes the spacing a little more than 0.1 on some segments: a length of 0.25
    // gives two steps of 0.125.
    const int n = std::max(1, static_cast<int>(glm::distance(a, b) / 0.1f));
    // Running k from 0 to n includes both ends, so every corner is sampled, the inner ones twice.
    for (int k = 0; k <= n; ++k) out.push_back(a + (b - a) * (static_cast<float>(k) / n));
  }
  return out;
}

// Text for failure messages: the status and then each corner, so a failing path can be read from
// the test log.
std::string describe(const NavPath& path) {
  std::string text = path.status == PathStatus::Complete  ? "Complete"
                     : path.status == PathStatus::Partial ? "Partial"
                                                          : "Invalid";
  for (const glm::vec3& c : path.corners)
    text += " (" + std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z) + ")";
  return text;
}

// --- build ---------------------------------------------------------------------------

TEST(NavWorldBuild, RefusesBadInputWithAMessage) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<NavBox> walkable;
    std::vector<NavBox> obstacles;
    NavBuildSettings settings;
    const char* message;
  };
  // Each of these settings spoils one field and leaves the others at their defaults, so the
  // message has to be about that field.
  NavBuildSettings zero_cell;
  zero_cell.cell_size = 0;
  NavBuildSettings huge_tile;
  huge_tile.tile_size = 300;
  NavBuildSettings steep;
  steep.agent_max_slope = 95;
  NavBuildSettings negative_radius;
  negative_radius.agent_radius = -1;
  // Box numbers in the messages count from 0: the second obstacle is "obstacle box 1". The last
  // three cases are valid numbers that leave no usable mesh: ground too small once eroded, ground
  // 10000 across, and an obstacle of half size 40 over ground of half size 30.
  const Case cases[] = {
      {"no ground", {}, {}, {}, "no walkable ground"},
      {"nan ground", {{{nan, 0, 0}, {1, 1, 1}}}, {}, {}, "walkable box 0 is not finite"},
      {"nan obstacle", {kGround}, {{{0, 0, 0}, {1, 1, 1}}, {{0, 0, 0}, {1, nan, 1}}}, {}, "obstacle box 1 is not finite"},
      {"zero cell", {kGround}, {}, zero_cell, "cell_size"},
      {"huge tile", {kGround}, {}, huge_tile, "tile_size"},
      {"steep", {kGround}, {}, steep, "slope"},
      {"negative radius", {kGround}, {}, negative_radius, "agent_radius"},
      {"narrower than the agent", {{{0, -0.5f, 0}, {0.4f, 0.5f, 0.4f}}}, {}, {}, "walkable"},
      {"too large", {{{0, -0.5f, 0}, {5000, 0.5f, 5000}}}, {}, {}, "too large"},
      {"all carved", {kGround}, {{{0, 0, 0}, {40, 2, 40}}}, {}, "nothing walkable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(NavWorld::build(c.walkable, c.obstacles, c.settings, &error), nullptr);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // Callers may pass no error string, and the refusal must work the same without one.
    EXPECT_EQ(NavWorld::build(c.walkable, c.obstacles, c.settings, nullptr), nullptr);
  }
}

// --- paths ---------------------------------------------------------------------------

class LevelTest : public testing::Test {
 protected:
  // Paths can cross the ground freely except around the island. The island's top is a separate
  // piece of mesh that can be found but not walked to.
  void SetUp() override { world = build({kGround, kIsland}); }
  std::unique_ptr<NavWorld> world;
  NavPath path;
};

TEST_F(LevelTest, PathsOverOpenGroundAreCompleteAndStayOnIt) {
  struct Case {
    glm::vec3 start, end;
  };
  const Case cases[] = {
      {{-20, 0, -20}, {20, 0, 20}},  // corner to corner, past the island
      {{0, 0, 0}, {1, 0, 0.5f}},     // short, one polygon or two
      {{15, 0, 5}, {15, 0, 25}},     // the straight line crosses the island
      {{5, 0, 15}, {25, 0, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(path));
    world->find_path(c.start, c.end, path);
    // Asserted and not just expected, because the lines below read front() and back() of a list
    // that is empty for an invalid path.
    ASSERT_EQ(path.status, PathStatus::Complete) << describe(path);
    ASSERT_GE(path.corners.size(), 2u);
    EXPECT_LT(glm::distance(path.corners.front(), c.start), 0.05f);
    EXPECT_LT(glm::distance(path.corners.back(), c.end), 0.05f);
    EXPECT_LT(glm::distance(path.end, c.end), 0.05f);
    // The ground is eroded by the agent radius around the island; contour
    // simplification cuts its corners by up to 1.3 cells.
    for (const glm::vec3& p : samples(path)) {
      EXPECT_NEAR(p.y, 0, 0.05f);
      // The margin is the agent radius less 1.3 cells, so a path may cut a corner a little but may
      // not run along the island's wall.
      EXPECT_GT(distance_to_footprint(p, kIsland), kSettings.agent_radius - 1.3f * kSettings.cell_size)
          << p.x << "," << p.z;
    }
  }
}

TEST_F(LevelTest, IslandDestinationIsPartialAndEndsAtItsFoot) {
  const glm::vec3 on_island{15, 3, 15};
  world->find_path({0, 0, 0}, on_island, path);
  ASSERT_EQ(path.status, PathStatus::Partial) << describe(path);
  const glm::vec3 last = path.corners.back();
  EXPECT_NEAR(last.y, 0, 0.05f);
  // Above 0 means the path ends outside the island. The upper bound allows for the radius plus two
  // cells of rounding, so it must also stop right beside it and not somewhere on the way.
  const float gap = distance_to_footprint(last, kIsland);
  EXPECT_GT(gap, 0.f);
  EXPECT_LT(gap, kSettings.agent_radius + 2 * kSettings.cell_size + 0.05f);
  EXPECT_NEAR(path.end.y, 3, 0.05f);  // the end itself was placed on the island top
}

TEST_F(LevelTest, EndsOffTheMeshAreInvalidAndNearTheRimAreNot) {
  struct Case {
    const char* name;
    glm::vec3 start, end;
    PathStatus status;
  };
  // The ground ends at x = 30. A goal at 29.9 lies on the strip lost to the agent radius and is
  // moved onto the mesh, while 33 is too far out for that. The start is held to the same rule as
  // the end.
  const Case cases[] = {
      {"far away", {0, 0, 0}, {100, 0, 100}, PathStatus::Invalid},
      {"far below", {0, 0, 0}, {0, -20, 0}, PathStatus::Invalid},
      {"far above", {0, 0, 0}, {0, 20, 0}, PathStatus::Invalid},
      {"beyond the rim", {0, 0, 0}, {33, 0, 0}, PathStatus::Invalid},
      {"start off the mesh", {0, 0, 40}, {0, 0, 0}, PathStatus::Invalid},
      {"on the eroded rim", {0, 0, 0}, {29.9f, 0, 0}, PathStatus::Complete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fills the buffer with old corners so that an invalid result has to clear them; a caller
    // reusing a path must not follow the previous one.
    path.corners.assign(3, glm::vec3(1));
    world->find_path(c.start, c.end, path);
    EXPECT_EQ(path.status, c.status) << describe(path);
    if (c.status == PathStatus::Invalid) {
      EXPECT_TRUE(path.corners.empty());
    } else {
      // The path ends at the eroded edge, short of the goal that was asked for.
      EXPECT_LT(path.corners.back().x, 30 - kSettings.agent_radius + 0.05f);
    }
  }
}

// Agents and callers reuse one NavPath, so later queries must not allocate again. The capacity and
// the data pointer are compared after a shorter path and after an invalid one, which clears the
// corners but must keep their storage.
TEST_F(LevelTest, PathBufferKeepsItsCapacity) {
  world->find_path({-20, 0, -20}, {20, 0, 20}, path);
  const size_t capacity = path.corners.capacity();
  const glm::vec3* storage = path.corners.data();
  world->find_path({-10, 0, -10}, {10, 0, 10}, path);
  world->find_path({0, 0, 0}, {100, 0, 0}, path);
  EXPECT_EQ(path.corners.capacity(), capacity);
  EXPECT_EQ(path.corners.data(), storage);
}

TEST_F(LevelTest, NearestPointAndSurfaceMoves) {
  const auto above = world->nearest_point({5, 1, 5});
  ASSERT_TRUE(above);
  EXPECT_NEAR(above->y, 0, 0.05f);
  EXPECT_LT(distance_xz(*above, {5, 0, 5}), 0.01f);
  // The search reaches a limited distance: 1 above the ground finds it, 10 above does not, and
  // neither does a point 10 beyond the rim.
  EXPECT_FALSE(world->nearest_point({5, 10, 5}));
  EXPECT_FALSE(world->nearest_point({40, 0, 0}));
  const auto island_top = world->nearest_point({15, 3.5f, 15});
  ASSERT_TRUE(island_top);
  EXPECT_NEAR(island_top->y, 3, 0.05f);

  // Sliding towards the rim stops at the eroded edge.
  const auto moved = world->move_along_surface({28, 0, 0}, {35, 0, 0});
  // The target lies outside the ground, yet this is not a failure: the move gives the furthest
  // point it could reach. A start that is off the mesh, as in the last check, gives no result.
  ASSERT_TRUE(moved);
  EXPECT_GT(moved->x, 29.f);
  EXPECT_LT(moved->x, 30 - kSettings.agent_radius + 0.05f);
  EXPECT_NEAR(moved->y, 0, 0.05f);
  EXPECT_FALSE(world->move_along_surface({0, 0, 45}, {0, 0, 0}));
}

// --- obstacles -----------------------------------------------------------------------

TEST(NavObstacles, FullWidthWallSplitsTheGroundUntilRemoved) {
  struct Case {
    float ground_half;
    float cell_size;
    float yaw;
  };
  // Long walls touch more tiles than one tile cache obstacle records; rotated ones
  // even more (their bounds are a square).
  const Case cases[] = {{30, 0.3f, 0}, {30, 0.3f, 90}, {30, 0.3f, 30}, {30, 0.3f, -45}, {100, 0.5f, 0}, {100, 0.5f, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE("ground " + std::to_string(c.ground_half) + " yaw " + std::to_string(c.yaw));
    NavBuildSettings settings;
    settings.cell_size = c.cell_size;
    const NavBox ground{{0, -0.5f, 0}, {c.ground_half, 0.5f, c.ground_half}};
    // The half length is 1.5 times the ground's half size, since a corner of the ground is 1.414
    // times as far out. With 30, the corners are at about 42.4 and the wall reaches 45, so no yaw
    // leaves a gap.
    const NavBox wall{{0, 1, 0}, {0.25f, 1, c.ground_half * 1.5f}, c.yaw};
    auto world = build({ground}, {wall}, settings);
    ASSERT_TRUE(world);
    ASSERT_EQ(world->build_obstacles().size(), 1u);

    // The wall is thin along its local x axis, so this direction points straight through it. Start
    // and end lie 10 to either side at every yaw.
    const glm::vec3 across = yaw_axis_x(c.yaw);
    const glm::vec3 start = -10.f * across, end = 10.f * across;
    NavPath path;
    world->find_path(start, end, path);
    ASSERT_EQ(path.status, PathStatus::Partial) << describe(path);
    // A negative projection means that the path stopped on the side where it started.
    EXPECT_LT(glm::dot(path.corners.back(), across), 0.f);
    for (const glm::vec3& p : samples(path)) EXPECT_GT(distance_to_rotated_footprint(p, wall), 0.4f);

    // The revision changes when the mesh does, which lets holders of old paths notice. Here the
    // removal is still pending, so it must not have been counted until the query applies it.
    const uint64_t revision = world->revision();
    EXPECT_TRUE(world->remove_obstacle(world->build_obstacles()[0]));
    EXPECT_TRUE(world->has_pending_changes());
    world->find_path(start, end, path);  // sees the removal without an explicit update
    EXPECT_EQ(path.status, PathStatus::Complete) << describe(path);
    EXPECT_GT(world->revision(), revision);
    // An id is spent once its obstacle is removed, so removing it a second time reports failure.
    EXPECT_FALSE(world->remove_obstacle(world->build_obstacles()[0]));
  }
}

class CorridorTest : public testing::Test {
 protected:
  // Two rooms joined by a 3-wide corridor along x.
  void SetUp() override {
    // The rooms cover x from -25 to -5 and from 5 to 25. The corridor runs from -5.5 to 5.5,
    // overlapping each room by half a unit so that the pieces join into one mesh.
    world = build({{{-15, -0.5f, 0}, {10, 0.5f, 10}}, {{15, -0.5f, 0}, {10, 0.5f, 10}}, {{0, -0.5f, 0}, {5.5f, 0.5f, 1.5f}}});
  }
  // Start and goal are both at z = 8, away from the corridor, so a complete path has to bend in to
  // it and out again.
  PathStatus cross() {
    world->find_path({-15, 0, 8}, {15, 0, 8}, path);
    return path.status;
  }
  std::unique_ptr<NavWorld> world;
  NavPath path;
  // Half a width of 2 against the corridor's 1.5 closes it from side to side.
  const NavBox plug{{0, 1, 0}, {0.5f, 1, 2}};
};

TEST_F(CorridorTest, ObstacleAddedAtRunTimeBlocksTheCorridor) {
  ASSERT_EQ(cross(), PathStatus::Complete) << describe(path);
  // At least one corner has to lie within the corridor's width. The ends are at z = 8 and cannot
  // satisfy this by themselves.
  bool through_corridor = false;
  for (const glm::vec3& c : path.corners) through_corridor |= std::abs(c.z) <= 1.5f;
  EXPECT_TRUE(through_corridor) << describe(path);

  const NavWorld::ObstacleId id = world->add_obstacle(plug);
  ASSERT_NE(id, NavWorld::kNoObstacle);
  // The obstacle is counted as soon as it is added, though the mesh does not change until
  // update().
  EXPECT_EQ(world->obstacle_count(), 1u);
  world->update();
  EXPECT_FALSE(world->has_pending_changes());
  EXPECT_EQ(cross(), PathStatus::Partial) << describe(path);
  // The path gets as far as the plug and ends on the near side.
  EXPECT_LT(path.corners.back().x, 0.f);

  EXPECT_TRUE(world->remove_obstacle(id));
  world->update();
  EXPECT_EQ(cross(), PathStatus::Complete) << describe(path);
  EXPECT_EQ(world->obstacle_count(), 0u);
}

TEST_F(CorridorTest, ObstacleRemovedBeforeItWasAppliedChangesNothing) {
  // Adding and removing before anything was applied cancels out, so the mesh is not rebuilt and
  // the revision stays as it was. Agents that watch it have no reason to plan again.
  const uint64_t revision = world->revision();
  const NavWorld::ObstacleId first = world->add_obstacle(plug);
  EXPECT_TRUE(world->remove_obstacle(first));
  EXPECT_EQ(cross(), PathStatus::Complete) << describe(path);
  EXPECT_EQ(world->revision(), revision);
  const NavWorld::ObstacleId second = world->add_obstacle(plug);
  EXPECT_NE(second, first);  // ids are not reused
  EXPECT_EQ(cross(), PathStatus::Partial) << describe(path);
}

TEST_F(CorridorTest, UnknownIdsAndBadBoxesAreRefused) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(world->remove_obstacle(NavWorld::kNoObstacle));
  EXPECT_FALSE(world->remove_obstacle(12345));
  // Infinite positions and a yaw that is not a number are turned away on entry, and the checks
  // below show that a refused box is neither counted nor left pending.
  EXPECT_EQ(world->add_obstacle({{0, inf, 0}, {1, 1, 1}}), NavWorld::kNoObstacle);
  EXPECT_EQ(world->add_obstacle({{0, 0, 0}, {1, 1, 1}, std::nanf("")}), NavWorld::kNoObstacle);
  EXPECT_EQ(world->obstacle_count(), 0u);
  EXPECT_FALSE(world->has_pending_changes());
}

TEST(NavObstacles, PathsKeepTheAgentRadiusFromObstacles) {
  for (const float yaw : {0.f, 45.f, 90.f}) {
    SCOPED_TRACE(yaw);
    const NavBox block{{0, 1, 0}, {1, 1, 5}, yaw};
    auto world = build({kGround}, {block});
    ASSERT_TRUE(world);
    NavPath path;
    world->find_path({-10, 0, 1}, {10, 0, -1}, path);
    ASSERT_EQ(path.status, PathStatus::Complete) << describe(path);
    // The block lies across the straight line, so a path needs at least one bend between its two
    // ends.
    EXPECT_GE(path.corners.size(), 3u);
    for (const glm::vec3& p : samples(path))
      EXPECT_GT(distance_to_rotated_footprint(p, block), 0.8f * kSettings.agent_radius) << p.x << "," << p.z;
  }
}

TEST(NavObstacles, EveryOneOfManyObstaclesIsCarvedAndReleased) {
  // More obstacles than one tile cache update takes, spread over many tiles.
  auto world = build({{{0, -0.5f, 0}, {50, 0.5f, 50}}});
  ASSERT_TRUE(world);
  std::vector<NavWorld::ObstacleId> ids;
  std::vector<glm::vec3> centers;
  // A 15 by 15 grid, 225 boxes in all, with centres from -42 to 42 in steps of 6. The yaw grows by
  // 7 degrees per column, up to 98, so carving is tested at many angles.
  for (int i = 0; i < 15; ++i)
    for (int k = 0; k < 15; ++k) {
      const glm::vec3 c{-42 + i * 6.f, 0.5f, -42 + k * 6.f};
      centers.push_back(c);
      ids.push_back(world->add_obstacle({c, {0.5f, 0.5f, 0.5f}, i * 7.f}));
      ASSERT_NE(ids.back(), NavWorld::kNoObstacle);
    }
  // A search box with a half width of 0.2, which fits inside a block of half width 0.5 at any yaw.
  // It cannot find ground beside the block, so a hit means that this block was not carved.
  const glm::vec3 probe{0.2f, 1, 0.2f};
  for (const glm::vec3& c : centers) EXPECT_FALSE(world->nearest_point({c.x, 0, c.z}, probe)) << c.x << "," << c.z;
  // The removals are followed directly by queries, without update(), so the probes also show that
  // a query applies every pending change and not just the first batch.
  for (const NavWorld::ObstacleId id : ids) EXPECT_TRUE(world->remove_obstacle(id));
  for (const glm::vec3& c : centers) EXPECT_TRUE(world->nearest_point({c.x, 0, c.z}, probe)) << c.x << "," << c.z;
}

// --- agents --------------------------------------------------------------------------

struct Walk {
  int steps = -1;  // -1: still walking at the limit
  float top_speed = 0;
  float top_speed_change = 0;  // largest change of speed between steps
};

// Steps the agent until it gives up its path or the limit is reached, and records its highest
// speed and sharpest change of speed on the way. The agent is left where it stopped for the caller
// to inspect.
Walk walk(const NavWorld& world, NavAgentState& agent, int max_steps) {
  Walk w;
  // Starts from the agent's present velocity, so a walk that begins in mid-movement does not count
  // its first step as a jump.
  float last = glm::length(agent.velocity);
  for (int step = 1; step <= max_steps; ++step) {
    const glm::vec3 before = agent.position;
    nav_advance(world, agent, kDt);
    // Speed is measured from the distance really covered, not read from agent.velocity, so a step
    // that moved the agent further than its velocity says would show.
    const float speed = glm::distance(before, agent.position) / kDt;
    w.top_speed = std::max(w.top_speed, speed);
    w.top_speed_change = std::max(w.top_speed_change, std::abs(speed - last));
    last = speed;
    if (!agent.has_path) {
      // Steps count from 1, so any result above 0 means that the walk ended within the limit.
      w.steps = step;
      break;
    }
  }
  return w;
}

TEST_F(LevelTest, AgentReachesItsDestinationAndStops) {
  struct Case {
    glm::vec3 start, end;
    float stopping;
  };
  const Case cases[] = {{{-20, 0, -10}, {20, 0, 10}, 0},
                        {{-20, 0, -10}, {20, 0, 10}, 1.5f},
                        {{15, 0, 5}, {15, 0, 25}, 0},  // around the island
                        {{0, 0, 0}, {0.3f, 0, 0}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.end.x) + " stopping " + std::to_string(c.stopping));
    NavAgentState agent;
    agent.position = c.start;
    agent.stopping_distance = c.stopping;
    ASSERT_TRUE(nav_set_destination(*world, agent, c.end));
    ASSERT_EQ(agent.path.status, PathStatus::Complete);
    // Taken before the first step, because the time limit below is based on the whole way.
    const float length = nav_remaining_distance(agent);

    nav_advance(*world, agent, kDt);
    // From a standstill one step can add no more than acceleration times the step length.
    EXPECT_LE(glm::length(glm::vec2(agent.velocity.x, agent.velocity.z)), agent.acceleration * kDt + 1e-3f);

    // The time to cover the way at full speed, plus the time lost to speeding up and braking, plus
    // one second to spare. A length of 40 at speed 4 with acceleration 8 gives 10 + 0.5 + 1 = 11.5
    // seconds, about 690 steps.
    const int bound = static_cast<int>((length / agent.speed + agent.speed / agent.acceleration + 1) / kDt);
    const Walk w = walk(*world, agent, bound);
    ASSERT_GT(w.steps, 0) << "still walking after " << bound << " steps";
    EXPECT_LE(w.top_speed, agent.speed + 1e-3f);
    // It speeds up and brakes at about its acceleration, never jumping to a stop.
    EXPECT_LE(w.top_speed_change, 2.5f * agent.acceleration * kDt);
    const float left = glm::distance(agent.position, c.end);
    EXPECT_LE(left, c.stopping + 0.05f);
    // The lower bound keeps an agent with a stopping distance from walking all the way in: with
    // 1.5 it must end between 1.0 and 1.55 from the goal.
    EXPECT_GE(left, c.stopping - 0.5f);
    EXPECT_NEAR(agent.position.y, 0, 0.05f);
    EXPECT_EQ(agent.velocity, glm::vec3(0));
    EXPECT_EQ(nav_remaining_distance(agent), 0.f);
    // Without movement there is no new facing to report, so callers can skip turning a standing
    // agent.
    EXPECT_FALSE(nav_advance(*world, agent, kDt));  // standing still
  }
}

TEST_F(LevelTest, AgentSentToTheIslandStopsAtItsFoot) {
  NavAgentState agent;
  agent.position = {0, 0, 0};
  ASSERT_TRUE(nav_set_destination(*world, agent, {15, 3, 15}));
  EXPECT_EQ(agent.path.status, PathStatus::Partial);
  // The destination stays on top of the island, where the goal was placed, even though the path
  // ends below. This keeps the real goal for planning again if the mesh changes.
  EXPECT_NEAR(agent.destination.y, 3, 0.05f);
  ASSERT_GT(walk(*world, agent, 60 * 20).steps, 0);
  const float gap = distance_to_footprint(agent.position, kIsland);
  EXPECT_GT(gap, 0.f);
  EXPECT_LT(gap, kSettings.agent_radius + 2 * kSettings.cell_size + 0.05f);
  EXPECT_NEAR(agent.position.y, 0, 0.05f);
  // Nothing changed on the mesh, so it stays put.
  for (int i = 0; i < 30; ++i) EXPECT_FALSE(nav_advance(*world, agent, kDt));
}

TEST_F(LevelTest, InvalidDestinationLeavesTheAgentAsItWas) {
  NavAgentState agent;
  agent.position = {0, 0, 0};
  ASSERT_TRUE(nav_set_destination(*world, agent, {10, 0, 0}));
  nav_advance(*world, agent, kDt);
  // A copy taken in mid-walk. The refused goal must leave the old path, its position along it and
  // the destination as they were, so the agent simply walks on.
  const NavAgentState before = agent;
  EXPECT_FALSE(nav_set_destination(*world, agent, {100, 0, 0}));
  EXPECT_TRUE(agent.has_path);
  EXPECT_EQ(agent.destination, before.destination);
  EXPECT_EQ(agent.path.corners, before.path.corners);
  EXPECT_EQ(agent.next_corner, before.next_corner);
}

TEST_F(LevelTest, AgentTurnsAtItsAngularSpeed) {
  NavAgentState agent;
  agent.position = {0, 0, 0};
  agent.facing = {0, 0, 1};
  // A half turn is the largest one there is, so the angular speed limits the first step and the
  // agent cannot snap round.
  ASSERT_TRUE(nav_set_destination(*world, agent, {0, 0, -10}));  // straight behind
  const auto facing = nav_advance(*world, agent, kDt);
  ASSERT_TRUE(facing);
  // Rounding can push the dot product just past 1, and acos would then return a value that is not
  // a number.
  const float turned = glm::degrees(std::acos(std::clamp(glm::dot(*facing, glm::vec3(0, 0, 1)), -1.f, 1.f)));
  EXPECT_NEAR(turned, agent.angular_speed * kDt, 0.01f);
  // With the first step this makes 31, a little over half a second, in which the half turn has to
  // be finished.
  for (int i = 0; i < 30; ++i) nav_advance(*world, agent, kDt);
  EXPECT_NEAR(glm::dot(agent.facing, glm::vec3(0, 0, -1)), 1, 1e-4f);
}

TEST_F(LevelTest, WarpPlacesTheAgentOnTheMesh) {
  NavAgentState agent;
  agent.position = {0, 0, 0};
  ASSERT_TRUE(nav_set_destination(*world, agent, {10, 0, 0}));
  // The target is 1.5 above the ground, so the agent must be set down on the mesh and not left at
  // the height given.
  ASSERT_TRUE(nav_warp(*world, agent, {-5, 1.5f, 5}));
  EXPECT_LT(glm::distance(agent.position, glm::vec3(-5, 0, 5)), 0.05f);
  EXPECT_FALSE(agent.has_path);
  // The old goal is dropped together with the path; otherwise the agent could later set off for a
  // place it was sent to before the warp.
  EXPECT_EQ(agent.destination, agent.position);
  const glm::vec3 placed = agent.position;
  // A warp to a place off the mesh is refused and leaves the agent where it was.
  EXPECT_FALSE(nav_warp(*world, agent, {0, 0, 80}));
  EXPECT_EQ(agent.position, placed);
}

TEST(NavAgentObstacles, AgentWaitingAtAWallWalksOnWhenItOpens) {
  // The wall's half length of 40 is more than the ground's 30, so there is no way round and the
  // agent has to wait.
  auto world = build({kGround}, {{{0, 1, 0}, {0.25f, 1, 40}}});
  ASSERT_TRUE(world);
  NavAgentState agent;
  agent.position = {-10, 0, 0};
  ASSERT_TRUE(nav_set_destination(*world, agent, {10, 0, 0}));
  ASSERT_EQ(agent.path.status, PathStatus::Partial);
  ASSERT_GT(walk(*world, agent, 60 * 10).steps, 0);
  EXPECT_LT(agent.position.x, -0.25f - 0.4f);

  ASSERT_TRUE(world->remove_obstacle(world->build_obstacles()[0]));
  world->update();
  // The destination is not set again: the agent has to notice the changed mesh by itself and plan
  // anew. If it did not, walk() would return after one step and the distance check below would
  // fail.
  ASSERT_GT(walk(*world, agent, 60 * 10).steps, 0);
  EXPECT_LT(glm::distance(agent.position, glm::vec3(10, 0, 0)), 0.05f);
}

TEST(NavAgentObstacles, ObstacleDroppedInTheWayIsWalkedAround) {
  auto world = build({kGround});
  ASSERT_TRUE(world);
  NavAgentState agent;
  agent.position = {-10, 0, 0};
  ASSERT_TRUE(nav_set_destination(*world, agent, {10, 0, 0}));
  // Half a second of walking, so the agent is on its way, with a path planned before the block
  // existed.
  for (int i = 0; i < 30; ++i) nav_advance(*world, agent, kDt);
  const NavBox block{{0, 1, 0}, {1, 1, 3}};
  ASSERT_NE(world->add_obstacle(block), NavWorld::kNoObstacle);
  world->update();
  for (int step = 0; step < 60 * 15 && agent.has_path; ++step) {
    nav_advance(*world, agent, kDt);
    // Checked after every step and not just at the end, since following the old straight path
    // would lead right through the block.
    ASSERT_GT(distance_to_footprint(agent.position, block), 0.4f) << agent.position.x << "," << agent.position.z;
  }
  EXPECT_FALSE(agent.has_path);
  EXPECT_LT(glm::distance(agent.position, glm::vec3(10, 0, 0)), 0.05f);
}

// --- determinism ---------------------------------------------------------------------

TEST(NavDeterminism, SameInputGivesTheSameMeshPathsAndSteps) {
  const std::vector<NavBox> walkable{kGround, kIsland};
  const std::vector<NavBox> obstacles{{{-5, 1, 3}, {2, 1, 0.5f}, 20}, {{8, 1, -6}, {0.5f, 1, 4}}};
  struct Run {
    std::vector<std::vector<glm::vec3>> corners;
    std::vector<glm::vec3> steps;
  };
  // One complete run from a fresh world: paths on the mesh as built, the same paths after one
  // obstacle is added and one removed, then 300 steps of an agent. No state is carried from one
  // run to the next.
  auto run = [&] {
    Run r;
    auto world = build(walkable, obstacles);
    NavPath path;
    const glm::vec3 ends[] = {{20, 0, 20}, {-25, 0, 10}, {15, 3, 15}, {8, 0, -12}};
    for (const glm::vec3& end : ends) {
      world->find_path({-20, 0, -20}, end, path);
      r.corners.push_back(path.corners);
    }
    const NavWorld::ObstacleId id = world->add_obstacle({{0, 1, -10}, {3, 1, 1}, 33});
    world->remove_obstacle(world->build_obstacles()[0]);
    for (const glm::vec3& end : ends) {
      world->find_path({-20, 0, -20}, end, path);
      r.corners.push_back(path.corners);
    }
    world->remove_obstacle(id);
    NavAgentState agent;
    agent.position = {-20, 0, -20};
    nav_set_destination(*world, agent, {20, 0, 20});
    for (int i = 0; i < 300; ++i) {
      nav_advance(*world, agent, kDt);
      r.steps.push_back(agent.position);
    }
    return r;
  };
  const Run a = run(), b = run();
  // Compared for exact equality, without a tolerance, since replays that drift by a rounding error
  // would no longer match.
  EXPECT_EQ(a.corners, b.corners);
  EXPECT_EQ(a.steps, b.steps);
}

}  // namespace
}  // namespace ob

namespace ob {
namespace {

// A move whose target lies on an edge shared by two polygons once came back
// as a far wall point; a move never goes further than asked.
TEST(NavigationMoves, NeverJumpFurtherThanAsked) {
  const NavBox ground{{0, -0.5f, 0}, {20, 0.5f, 20}, 0};
  const NavBox blocks[] = {{{6, 0.6f, 6}, {0.6f, 0.6f, 0.6f}, 0}, {{-6, 0.6f, 6}, {0.6f, 0.6f, 0.6f}, 0},
                           {{0, 1.5f, 11}, {3, 1.5f, 2}, 0}, {{8, 1.5f, 8}, {1.5f, 1.5f, 1.5f}, 0}};
  std::string error;
  auto nav = NavWorld::build(std::span(&ground, 1), blocks, NavBuildSettings{}, &error);
  ASSERT_TRUE(nav) << error;
  // Walk many short steps along diagonals and axes through the mesh's
  // vertices and edges; no step may move further than it was asked to.
  int checked = 0;
  // Steps of about a sixteenth of a full turn, so the directions include the axes and the
  // diagonals, where a move is most likely to meet a vertex or a shared edge.
  for (float a = 0; a < 6.2832f; a += 0.3927f) {
    glm::vec3 at{0, 0, 0};
    const glm::vec3 dir{std::cos(a), 0, std::sin(a)};
    for (int i = 0; i < 200; ++i) {
      // 200 steps of 0.05 cover at most 10 units, half the way to the ground's rim, so it is the
      // blocks and not the rim that get in the way.
      const glm::vec3 to = at + dir * 0.05f;
      auto moved = nav->move_along_surface(at, to);
      if (!moved) break;
      const float asked = std::hypot(to.x - at.x, to.z - at.z);
      const float went = std::hypot(moved->x - at.x, moved->z - at.z);
      // For a step of 0.05 the limit is 0.05 * 1.02 + 0.002 = 0.053, enough for rounding but far
      // below a jump to another wall.
      ASSERT_LE(went, asked * 1.02f + 2e-3f) << "from " << at.x << "," << at.z;
      // Goes on from the point returned, not from the one asked for, so errors that build up over
      // many moves are part of the test.
      at = *moved;
      ++checked;
    }
  }
  // Sixteen directions of 200 steps make about 3200 moves. Without this check, moves that fail at
  // once would end the loops early and the test would pass having seen almost nothing.
  EXPECT_GT(checked, 1000);
}

}  // namespace
}  // namespace ob

namespace ob {
namespace {

// Two grounds joined by a bridge, laid out so that the bridge's walkable edge (its
// side less the agent radius) falls on a tile border: with cells of 0.4 and tiles of
// 48 cells the grid starts at x = -17 and its first border is at x = 2.2, where the
// bridge side x = 3 less two eroded cells also lies. Tile vertices are computed per
// tile, so path corners on that border lie a rounding hair into the next tile, past
// the part of the border edge that has no polygon behind it.
struct TileBorderBridge : ::testing::Test {
  // The other fields keep their defaults. The layout depends on this cell size, so changing it
  // would move the tile border away from the bridge's edge.
  static NavBuildSettings settings() {
    NavBuildSettings s;
    s.cell_size = 0.4f;
    return s;
  }
  // Along z the near ground ends at 17, the bridge covers 17 to 23 and the far ground starts at
  // 23, so the pieces touch without overlapping.
  const std::vector<NavBox> ground{{{0, -0.5f, 0}, {17, 0.5f, 17}, 0},
                                   {{0, -0.5f, 20}, {3, 0.5f, 3}, 0},
                                   {{0, -0.5f, 40}, {17, 0.5f, 17}, 0}};
  // In front of the bridge, so paths from the south hug the border all the way.
  const std::vector<NavBox> station{{{0, 0, 2}, {1.5f, 1.5f, 1.5f}, 0}};
  // The grid's start plus one tile of 48 cells: -17 + 19.2 = 2.2.
  static constexpr float kBorder = -17 + 48 * 0.4f;
};

TEST_F(TileBorderBridge, SlidesAlongTheBorderPastItsUnlinkedPart) {
  auto nav = build(ground, station, settings());
  ASSERT_TRUE(nav);
  // From the bridge's edge onto the far ground, aiming a hair beyond the border
  // where only the near tile has ground: the move goes the length asked.
  const float beyond = std::nextafter(std::nextafter(kBorder, 10.f), 10.f);
  // The starts lie on the bridge, up to the line z = 23 where it ends, and the targets just past
  // it on the far ground, so each move crosses that line.
  for (const float from_z : {22.5f, 22.96f, 23.0f})
    for (const float to_z : {23.02f, 23.2f, 23.4f}) {
      if (to_z <= from_z) continue;
      SCOPED_TRACE("from z " + std::to_string(from_z) + " to z " + std::to_string(to_z));
      const auto moved = nav->move_along_surface({kBorder, 0, from_z}, {beyond, 0, to_z});
      ASSERT_TRUE(moved);
      // The move must reach the z asked for without sticking on the way, and stay on the border in
      // x without being pulled to either side.
      EXPECT_NEAR(moved->z, to_z, 1e-3f);
      EXPECT_NEAR(moved->x, kBorder, 1e-3f);
    }
}

TEST_F(TileBorderBridge, AgentsCrossTheBridgeToGroundBesideIt) {
  auto nav = build(ground, station, settings());
  ASSERT_TRUE(nav);
  const glm::vec3 starts[] = {{0, 0, -4}, {-6, 0, -10}, {10, 0, -2}};
  // Every goal is off to one side of the bridge, so agents have to turn as they leave it, close to
  // its edge.
  const glm::vec3 goals[] = {{6, 0, 28}, {8, 0, 26}, {14, 0, 36}, {-8, 0, 27}};
  for (const glm::vec3& from : starts)
    for (const glm::vec3& goal : goals) {
      NavAgentState agent;
      // Warping a fresh agent puts its start on the mesh before it is given a goal.
      ASSERT_TRUE(nav_warp(*nav, agent, from));
      ASSERT_TRUE(nav_set_destination(*nav, agent, goal));
      ASSERT_EQ(agent.path.status, PathStatus::Complete) << describe(agent.path);
      // Up to 30 seconds, ending early once the path is done. An agent stuck at the border would
      // use up the time and fail the distance check.
      for (int i = 0; i < 60 * 30 && agent.has_path; ++i) nav_advance(*nav, agent, kDt);
      EXPECT_LT(distance_xz(agent.position, goal), 0.05f)
          << "from (" << from.x << "," << from.z << ") to (" << goal.x << "," << goal.z << ") stopped at ("
          << agent.position.x << "," << agent.position.z << ") on " << describe(agent.path);
    }
}

}  // namespace
}  // namespace ob

namespace ob {
namespace {

// An agent that gets no closer to the end of a complete path plans again after
// kNavStallSeconds; one that arrived, or waits at the end of a cut path, never does.
TEST_F(LevelTest, AgentThatStopsGettingCloserPlansAgain) {
  // stall brings the agent to a halt in mid-walk, and release undoes the cause where the cause
  // would last.
  struct Case {
    const char* name;
    std::function<void(NavAgentState&)> stall;
    std::function<void(NavAgentState&)> release;
  };
  const Case cases[] = {
      {"a step gave up short of the end", [](NavAgentState& a) { a.has_path = false; }, [](NavAgentState&) {}},
      {"it cannot move at all", [](NavAgentState& a) { a.speed = 0; }, [](NavAgentState& a) { a.speed = 3.5f; }},
  };
  const glm::vec3 goal{20, 0, 10};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavAgentState agent;
    agent.position = {-20, 0, -10};
    ASSERT_TRUE(nav_set_destination(*world, agent, goal));
    // One second of normal walking first, so the stall begins after real progress towards the
    // goal.
    for (int i = 0; i < 60; ++i) nav_advance(*world, agent, kDt);
    c.stall(agent);
    const glm::vec3 stuck = agent.position;
    // Stops 0.1 seconds, or 6 steps, short of the limit, where no new plan may have been made yet.
    const int before = static_cast<int>((kNavStallSeconds - 0.1f) / kDt);
    for (int i = 0; i < before; ++i) nav_advance(*world, agent, kDt);
    EXPECT_EQ(agent.stall_replans, 0u);
    EXPECT_LT(glm::distance(agent.position, stuck), 1e-4f);
    // Another 0.2 seconds carries the agent past the limit, and exactly one new plan is expected:
    // the stall time must start again after planning, not trigger at every following step.
    for (int i = 0; i < 12; ++i) nav_advance(*world, agent, kDt);
    EXPECT_EQ(agent.stall_replans, 1u);
    c.release(agent);
    for (int i = 0; i < 60 * 20; ++i) nav_advance(*world, agent, kDt);
    EXPECT_LT(distance_xz(agent.position, goal), 0.05f);
    // Still one after 20 more seconds, so neither the rest of the walk nor standing at the goal
    // counts as a stall.
    EXPECT_EQ(agent.stall_replans, 1u);
  }
}

TEST_F(LevelTest, AgentsThatArrivedOrWaitAtTheEndOfACutPathDoNotPlanAgain) {
  const glm::vec3 goals[] = {{20, 0, 10}, {15, 3, 15}};  // open ground; the island out of reach
  for (const glm::vec3& goal : goals) {
    // With a stopping distance the agent halts short of the path's end on purpose, and that gap
    // must not be taken for a stall.
    for (const float stopping : {0.f, 1.5f}) {
      NavAgentState agent;
      agent.position = {0, 0, 0};
      agent.stopping_distance = stopping;
      ASSERT_TRUE(nav_set_destination(*world, agent, goal));
      for (int i = 0; i < 60 * 30; ++i) nav_advance(*world, agent, kDt);
      EXPECT_FALSE(agent.has_path);
      EXPECT_EQ(agent.stall_replans, 0u) << "goal " << goal.x << "," << goal.z << " stopping " << stopping;
      // An agent that reached its goal needs no more steps. One that waits at the end of a partial
      // path still does, because stepping is how it finds out that the mesh has changed and the
      // way may be open.
      EXPECT_EQ(nav_wants_steps(agent), agent.path.status == PathStatus::Partial);
    }
  }
}

}  // namespace
}  // namespace ob
