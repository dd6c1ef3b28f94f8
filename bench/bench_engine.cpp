// Frame cost of the engine core: update dispatch and routine resumes.
#include "platform/engine.hpp"
#include "platform/store.hpp"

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

namespace {

// One frame of a scene with 1,000 active components that each update and
// hold a pending wait. Reported per component update dispatch.
void BM_FrameWith1000Updaters(benchmark::State& state) {
  MemoryStore store;
  Engine engine({}, store);
  auto w = std::make_unique<World>(&engine, "bench", 1);
  for (int i = 0; i < 1000; ++i) w->create("o" + std::to_string(i), "o")->add<Ticker>();
  engine.adopt(std::move(w));
  engine.frame();
  for (auto _ : state) engine.frame();
  state.SetItemsProcessed(state.iterations() * 1000);
  state.counters["ns_per_update"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1000, benchmark::Counter::kIsRate |
                                                                            benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWith1000Updaters);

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
