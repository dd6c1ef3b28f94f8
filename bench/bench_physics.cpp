// Collision world costs for a level-sized scene: 500 colliders (boxes and spheres, a tenth of
// them moving each frame) and 50 trigger volumes, plus ray casts like the pointer's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <glm/geometric.hpp>

#include "platform/physics.hpp"

namespace {

// Builds a random but repeatable level in a collision world and times its step and its ray casts.
// The constructor places a ground slab, solid colliders and triggers, then steps once so that the
// overlaps of the first placement stay out of the timings. Movers, their shapes and their
// velocities are parallel vectors matched by index, which move_all advances before each timed
// step. The ray cases draw their targets from the scene's own generator after the level is built.
struct Scene {
  ob::CollisionWorld world;
  std::vector<ob::ProxyId> movers;
  std::vector<ob::WorldShape> mover_shapes;
  std::vector<glm::vec3> velocities;
  std::mt19937 rng{1234};
  float half_size;

  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

  // Centres lie within half_size in x and z and from 0 to 3 in height. About half the shapes are
  // spheres and the rest are boxes turned about the vertical axis only. The bounds lo and hi apply
  // to radii and half extents.
  ob::WorldShape random_shape(float lo, float hi) {
    const glm::vec3 c(uniform(-half_size, half_size), uniform(0.0f, 3.0f), uniform(-half_size, half_size));
    if (uniform(0, 1) < 0.5f) return ob::WorldShape::sphere(c, uniform(lo, hi));
    const glm::quat yaw = glm::angleAxis(uniform(-3.14159f, 3.14159f), glm::vec3(0, 1, 0));
    return ob::WorldShape::box(c, {uniform(lo, hi), uniform(lo, hi), uniform(lo, hi)}, yaw);
  }

  Scene(int colliders, int triggers, float half) : half_size(half) {
    world.create(ob::WorldShape::box({0, -0.5f, 0}, {half + 10, 0.5f, half + 10}), false, 0);  // ground
    for (int i = 0; i < colliders; ++i) {
      const ob::WorldShape s = random_shape(0.3f, 1.5f);
      const ob::ProxyId id = world.create(s, false, uint64_t(i));
      // Indices 0, 10, 20 and so on move, which makes 50 movers out of 500. The shape is kept
      // because each later update passes it whole.
      if (i % 10 == 0) {
        movers.push_back(id);
        mover_shapes.push_back(s);
        velocities.push_back({uniform(-0.1f, 0.1f), 0, uniform(-0.1f, 0.1f)});  // up to 6 units/s
      }
    }
    // Trigger numbers continue after the colliders: with 500 colliders they run from 500 to 549.
    for (int i = 0; i < triggers; ++i) world.create(random_shape(0.5f, 2.5f), true, uint64_t(colliders + i));
    world.step();
  }

  void move_all() {
    for (size_t i = 0; i < movers.size(); ++i) {
      ob::WorldShape& s = mover_shapes[i];
      s.center += velocities[i];
      // The velocity flips after the crossing, and the next equal step undoes the overshoot. With
      // a limit of 40, a mover going 0.1 from 39.95 reaches 40.05, turns, and is back at 39.95 a
      // frame later.
      if (std::abs(s.center.x) > half_size) velocities[i].x = -velocities[i].x;
      if (std::abs(s.center.z) > half_size) velocities[i].z = -velocities[i].z;
      world.update(movers[i], s);
    }
  }
};

// One frame: a tenth of the colliders moved, then the pair events.
void BM_StepMoving(benchmark::State& state) {
  // The area stays at 80×80 whatever the count, so 8000 colliders are packed sixteen times as
  // densely as 500, and the pair count grows with them.
  Scene scene(int(state.range(0)), 50, 40.0f);
  size_t events = 0;
  for (auto _ : state) {
    scene.move_all();
    events += scene.world.step().size();
  }
  state.counters["events/frame"] = benchmark::Counter(double(events), benchmark::Counter::kAvgIterations);
  state.counters["pairs"] = double(scene.world.pair_count());
}
BENCHMARK(BM_StepMoving)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// The same level grown in area at the same density: the cost should stay put.
void BM_StepMovingWiderLevel(benchmark::State& state) {
  const int colliders = int(state.range(0));
  // Area goes with the square of the half size, so the root keeps the density: 2000 colliders give
  // 40·√4 = 80 and 8000 give 160. The 50 triggers do not grow with it.
  const float half = 40.0f * std::sqrt(float(colliders) / 500.0f);
  Scene scene(colliders, 50, half);
  for (auto _ : state) {
    scene.move_all();
    benchmark::DoNotOptimize(scene.world.step().data());
  }
}
BENCHMARK(BM_StepMovingWiderLevel)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// Pairs only, nothing moved, over ever wider levels at the same density.
void BM_StepOnlyWiderLevel(benchmark::State& state) {
  const int colliders = int(state.range(0));
  Scene scene(colliders, 50, 40.0f * std::sqrt(float(colliders) / 500.0f));
  for (auto _ : state) benchmark::DoNotOptimize(scene.world.step().data());
}
BENCHMARK(BM_StepOnlyWiderLevel)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

struct Rays {
  std::vector<glm::vec3> origins;
  std::vector<glm::vec3> dirs;
  explicit Rays(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-40.0f, 40.0f);
    // A camera above and behind the level looking down into it, as a tap would.
    for (int i = 0; i < 256; ++i) {
      const glm::vec3 eye(0, 25, -45);
      const glm::vec3 target(u(rng), 0, u(rng));
      origins.push_back(eye);
      dirs.push_back(glm::normalize(target - eye));
    }
  }
};

void BM_Raycast(benchmark::State& state) {
  Scene scene(500, 50, 40.0f);
  Rays rays(scene.rng);
  size_t i = 0;
  size_t hits = 0;
  for (auto _ : state) {
    // The farthest possible target, a corner at (±40, 0, 40), is √(40² + 25² + 85²) ≈ 97.2 from
    // the eye, so a length of 100 reaches the ground plane at every target. The index wraps after
    // 256 rays.
    const auto hit = scene.world.raycast(rays.origins[i], rays.dirs[i], 100.0f);
    hits += hit.has_value();
    benchmark::DoNotOptimize(hit);
    i = (i + 1) % rays.origins.size();
  }
  state.counters["hit rate"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Raycast)->Unit(benchmark::kMicrosecond);

void BM_RaycastAll(benchmark::State& state) {
  Scene scene(500, 50, 40.0f);
  Rays rays(scene.rng);
  // The hit list lives outside the loop, so its storage can be reused from ray to ray.
  std::vector<ob::CollisionWorld::RayHit> hits;
  size_t i = 0;
  for (auto _ : state) {
    scene.world.raycast_all(rays.origins[i], rays.dirs[i], 100.0f, hits);
    benchmark::DoNotOptimize(hits.data());
    i = (i + 1) % rays.origins.size();
  }
}
BENCHMARK(BM_RaycastAll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
