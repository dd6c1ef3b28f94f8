// Navigation mesh build, path query, obstacle change and agent step costs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/navigation.hpp"

namespace {

using ob::NavBox;
using ob::NavBuildSettings;
using ob::NavWorld;

// Times a navigation world on a 200×200 ground with fifty fixed obstacles, and its build on a
// smaller level. The box makers supply the same geometry to each run, so timings differ only by
// the settings and the operation. The path, obstacle and agent cases build one world outside the
// timed loop and then reuse it, while the build cases make a new one each iteration. An obstacle
// change counts together with the update that follows it.
constexpr float kHalf = 100;  // 200×200 ground

// A box is a centre, half extents and an optional turn. A centre at -0.5 with half height 0.5 puts
// the walkable top at y = 0, where the path and agent end points lie.
std::vector<NavBox> large_ground() { return {{{0, -0.5f, 0}, {kHalf, 0.5f, kHalf}}}; }

// 50 boxes of assorted sizes and turns, spread over the ground, clear of the corners.
std::vector<NavBox> fifty_obstacles() {
  std::vector<NavBox> boxes;
  for (int i = 0; i < 50; ++i) {
    // Ten columns by five rows, each column shifted 0, 4 or 8 in z. For i = 37, x = -81 + 7·18 =
    // 45 and z = -72 + 3·36 + 4 = 40.
    const float x = -81 + static_cast<float>(i % 10) * 18;
    const float z = -72 + static_cast<float>(i / 10) * 36 + static_cast<float>(i % 3) * 4;
    const glm::vec3 half{1.f + static_cast<float>(i % 3), 1, 0.5f + static_cast<float>(i % 4)};
    // A centre height of 1 equals the half height, so the boxes stand on the ground. The turn for
    // i = 37 is 1369 % 180 = 109, and no two of the fifty boxes share a turn.
    boxes.push_back({{x, 1, z}, half, static_cast<float>((i * 37) % 180)});
  }
  return boxes;
}

NavBuildSettings large_settings(float cell_size) {
  NavBuildSettings s;
  s.cell_size = cell_size;
  return s;
}

// Returns null after marking the run as skipped with the build's own error text, so a caller must
// return before its timed loop.
std::unique_ptr<NavWorld> build_or_skip(benchmark::State& state, const std::vector<NavBox>& walkable,
                                        const std::vector<NavBox>& obstacles, const NavBuildSettings& s) {
  std::string error;
  auto world = NavWorld::build(walkable, obstacles, s, &error);
  if (!world) state.SkipWithError(error.c_str());
  return world;
}

void BM_BuildLargeLevel(benchmark::State& state) {
  const auto ground = large_ground();
  const auto obstacles = fifty_obstacles();
  NavBuildSettings s = large_settings(static_cast<float>(state.range(0)) / 10);
  s.tile_size = static_cast<int>(state.range(1));
  for (auto _ : state) {
    auto world = NavWorld::build(ground, obstacles, s, nullptr);
    // SkipWithError does not leave the loop by itself, hence the break. On success the world is
    // also destroyed inside the iteration, so the time covers building and freeing.
    if (!world) {
      state.SkipWithError("build failed");
      break;
    }
    benchmark::DoNotOptimize(world.get());
  }
  state.SetLabel("cell_size " + std::to_string(s.cell_size).substr(0, 3) + " tile_size " +
                 std::to_string(s.tile_size));
}
// Arguments: cell size in tenths, tile size in cells.
BENCHMARK(BM_BuildLargeLevel)
    ->Args({3, 48})
    ->Args({4, 48})
    ->Args({5, 48})
    ->Args({3, 96})
    ->Args({5, 96})
    ->Unit(benchmark::kMillisecond);

// A level-sized ground with the default settings: 60×60, an island and a few gates.
void BM_BuildLevel(benchmark::State& state) {
  // The island's top is at y = 1.5 + 1.5 = 3, and it covers 12 to 18 in x and z.
  const std::vector<NavBox> walkable{{{0, -0.5f, 0}, {30, 0.5f, 30}}, {{15, 1.5f, 15}, {3, 1.5f, 3}}};
  const std::vector<NavBox> gates{{{0, 1, -10}, {0.25f, 1, 4}}, {{-12, 1, 6}, {4, 1, 0.25f}, 30}};
  for (auto _ : state) {
    auto world = NavWorld::build(walkable, gates, NavBuildSettings{}, nullptr);
    benchmark::DoNotOptimize(world.get());
  }
}
BENCHMARK(BM_BuildLevel)->Unit(benchmark::kMillisecond);

void BM_PathCornerToCorner(benchmark::State& state) {
  auto world = build_or_skip(state, large_ground(), fifty_obstacles(), large_settings(0.5f));
  if (!world) return;
  ob::NavPath path;
  const glm::vec3 from{-kHalf + 3, 0, -kHalf + 3}, to{kHalf - 3, 0, kHalf - 3};
  for (auto _ : state) {
    // The same query is repeated into one path object, so the status and corner count read after
    // the loop describe the last of many equal searches.
    world->find_path(from, to, path);
    benchmark::DoNotOptimize(path.corners.data());
  }
  if (path.status != ob::PathStatus::Complete) state.SkipWithError("corner to corner path is not complete");
  state.SetLabel(std::to_string(path.corners.size()) + " corners");
}
BENCHMARK(BM_PathCornerToCorner)->Unit(benchmark::kMicrosecond);

// A gate-sized obstacle opened (removed and the mesh updated); re-adding it is untimed.
void BM_ObstacleRemoveUpdate(benchmark::State& state) {
  auto world = build_or_skip(state, large_ground(), fifty_obstacles(), large_settings(0.5f));
  if (!world) return;
  const NavBox gate{{3, 1, 3}, {0.5f, 1, 4}, static_cast<float>(state.range(0))};
  for (auto _ : state) {
    // The gate must be in the mesh before the timed part starts, so the add gets its own update
    // while the clock is stopped. Without that update the timed one would cover both changes.
    state.PauseTiming();
    const NavWorld::ObstacleId id = world->add_obstacle(gate);
    world->update();
    state.ResumeTiming();
    world->remove_obstacle(id);
    world->update();
  }
  state.SetLabel(state.range(0) == 0 ? "axis-aligned" : "rotated");
}
BENCHMARK(BM_ObstacleRemoveUpdate)->Arg(0)->Arg(30)->Unit(benchmark::kMicrosecond);

void BM_ObstacleAddUpdate(benchmark::State& state) {
  auto world = build_or_skip(state, large_ground(), fifty_obstacles(), large_settings(0.5f));
  if (!world) return;
  const NavBox gate{{3, 1, 3}, {0.5f, 1, 4}, 0};
  for (auto _ : state) {
    const NavWorld::ObstacleId id = world->add_obstacle(gate);
    world->update();
    // Taking the gate out again off the clock gives each iteration the same starting mesh and
    // keeps obstacles from piling up.
    state.PauseTiming();
    world->remove_obstacle(id);
    world->update();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ObstacleAddUpdate)->Unit(benchmark::kMicrosecond);

// One agent's frame on the large level.
void BM_AgentStep(benchmark::State& state) {
  auto world = build_or_skip(state, large_ground(), fifty_obstacles(), large_settings(0.5f));
  if (!world) return;
  ob::NavAgentState agent;
  const glm::vec3 a{-kHalf + 3, 0, -kHalf + 3}, b{kHalf - 3, 0, kHalf - 3};
  agent.position = a;
  ob::nav_set_destination(*world, agent, b);
  bool to_b = true;
  for (auto _ : state) {
    ob::nav_advance(*world, agent, 1.f / 60);
    // A lost path, as on arrival, sends the agent back to the other corner, so the loop never
    // times an idle agent for long. The step that does so also pays for setting the new
    // destination.
    if (!agent.has_path) {
      to_b = !to_b;
      ob::nav_set_destination(*world, agent, to_b ? b : a);
    }
  }
}
BENCHMARK(BM_AgentStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
