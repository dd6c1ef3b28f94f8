// Frame cost of the engine core: update dispatch, routine resumes and the
// frame of a fully built level.
#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"
#include "sim/autopilot.hpp"
#include "sim/driver.hpp"

#include <benchmark/benchmark.h>

namespace ob {

class Ticker final : public Component {
  OB_COMPONENT(Ticker)
 public:
  int ticks = 0;
  void start() override { start_routine(Sleep()); }
  void update() override { ++ticks; }
  Routine Sleep() { co_await wait(1e9); }
  static void reflect(Reflector<Ticker>&) {}
};

// A component with no update of its own.
class Still final : public Component {
  OB_COMPONENT(Still)
 public:
  static void reflect(Reflector<Still>&) {}
};

class Waker final : public Component {
  OB_COMPONENT(Waker)
 public:
  int resumes = 0;
  Routine Loop() {
    for (;;) {
      co_await next_frame();
      ++resumes;
    }
  }
  static void reflect(Reflector<Waker>&) {}
};

// Tables only: the benchmarks add these by type, never by name.
OB_DEFINE_COMPONENT(Ticker)
OB_DEFINE_COMPONENT(Still)
OB_DEFINE_COMPONENT(Waker)

namespace {

// One frame of a scene with N active components that each update and hold a
// pending wait; with a second argument of 1, among as many components that
// have no update of their own (labels, markers: most of a level). Reported
// per update: the whole frame divided by N, so it stays flat only if the
// pass does.
void BM_FrameWithUpdaters(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool with_still = state.range(1) != 0;
  MemoryStore store;
  Engine engine({}, store);
  auto w = std::make_unique<World>(&engine, "bench", 1);
  for (int i = 0; i < n; ++i) {
    w->create("o" + std::to_string(i), "o")->add<Ticker>();
    if (with_still) w->create("q" + std::to_string(i), "q")->add<Still>();
  }
  engine.adopt(std::move(w));
  engine.frame();
  for (auto _ : state) engine.frame();
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns_per_update"] = benchmark::Counter(static_cast<double>(state.iterations()) * n,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithUpdaters)->Args({1000, 0})->Args({10000, 0})->Args({100000, 0})->Args({1000, 1});

// One frame of Level_1 once the autopilot has built all of it and passed it:
// every machine, robot, turret and raider at work.
void BM_FullLevelFrame(benchmark::State& state) {
  MemoryStore store;
  EngineConfig config;
  config.scenes_dir = OREBASE_SOURCE_SCENES;
  config.headless = true;
  config.network = true;
  Engine engine(config, store);
  std::string error;
  if (!engine.load_scene("Level_1", &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Driver driver(engine);
  AutopilotOptions options;
  options.max_seconds = 90 * 60;
  const SimReport report = Autopilot(driver, options).play_level();
  if (!report.passed || engine.active_scene() != "Level_1") {
    state.SkipWithError("the autopilot did not build and pass Level_1");
    return;
  }
  for (auto _ : state) engine.frame();
  state.counters["objects"] = static_cast<double>(engine.world()->live_object_count());
}
BENCHMARK(BM_FullLevelFrame)->Unit(benchmark::kMicrosecond);

// 10,000 routines that fall due in the same frame, resumed in due order.
void BM_Resume10000DueRoutines(benchmark::State& state) {
  MemoryStore store;
  Engine engine({}, store);
  auto w = std::make_unique<World>(&engine, "bench", 1);
  GameObject* o = w->create("o", "o");
  auto* waker = o->add<Waker>();
  engine.adopt(std::move(w));
  for (int i = 0; i < 10000; ++i) waker->start_routine(waker->Loop());
  World& world = *engine.world();
  float dt = 1.f / 60.f;
  double t = 0;
  uint64_t frame = 1;
  for (auto _ : state) {
    t += dt;
    world.scheduler().begin_frame(t, ++frame);
    world.scheduler().run_due();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  state.counters["ns_per_resume"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 10000, benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
  benchmark::DoNotOptimize(waker->resumes);
}
BENCHMARK(BM_Resume10000DueRoutines);

}  // namespace
}  // namespace ob

BENCHMARK_MAIN();
