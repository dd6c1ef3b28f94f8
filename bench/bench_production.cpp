// Frame cost of a working production base: 30 machines, 10 robots and drones
// and 80 pickups, with oil and energy enough that everything keeps working.
#include "core/save_keys.hpp"
#include "platform/engine_setup.hpp"
#include "platform/scene_loader.hpp"
#include "platform/stores.hpp"

// The base is the one the production tests play for hours.
#include "../tests/production/base_scene.hpp"

#include <benchmark/benchmark.h>

namespace ob {

namespace {

ptest::BaseConfig production_base() {
  ptest::BaseConfig c;
  c.pickups_per_kind = 20;  // 80 pickups
  c.pooled_per_kind = 5;
  // 30 machines: oil field, 2 rigs, 9 drillers, 3 pumps, 4 stations, 4 batteries, 6 rock spawners, the exchange.
  c.rigs = 2;
  c.drillers_per_kind = 3;
  c.pumps = 3;
  c.stations = 4;
  c.batteries = 4;
  c.heavy_per_kind = 2;
  c.exchanges = 1;
  // 10 robots and drones: 3 miners, 2 loaders, 2 collector drones, 3 route drones.
  c.miners = 3;
  c.loaders = 2;
  c.collectors_per_kind = 1;
  c.route_drones_per_kind = 1;
  return c;
}

void BM_ProductionBaseFrame(benchmark::State& state) {
  MemoryStore store;
  for (LevelKey k : {LevelKey::D_Barrel_S, LevelKey::Energy}) store.set_int(level_key(k, 0), 1'000'000);
  Engine engine({}, store);
  auto r = load_scene_text(&engine, ptest::base_scene(production_base()), "production_base.json", "bench", 1);
  if (!r.world) {
    state.SkipWithError(r.error.c_str());
    return;
  }
  engine.adopt(std::move(r.world));
  for (int i = 0; i < 600; ++i) engine.frame();  // ten seconds in: every machine and robot under way
  for (auto _ : state) engine.frame();
}
BENCHMARK(BM_ProductionBaseFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ob

BENCHMARK_MAIN();
