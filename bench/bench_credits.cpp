// Cost of one change to the list of ruby credits waiting for the online tree, with a short and
// a long list: a credit is earned and one lands, the list keeps its length. Lists grow long
// wherever credits cannot land (offline, a tree without ETags), and a change must cost the same
// however long they are.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bench_save.hpp"
#include "platform/engine_setup.hpp"
#include "services/credit_queue.hpp"

namespace {

void BM_PendingCreditChange(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const auto save = ob::bench::open_bench_save(state, "credits");
  if (!save) return;
  ob::SqliteStore* store = save->store.get();
  // The list a run left behind, in the save of a real file; the tree is the embedded one.
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t i = 0; i < length; ++i) list.push_back({{"record", "Pilot"}, {"amount", 1}, {"sending", false}});
  store->set_text(ob::CreditQueue::kSaveKey, list.dump());
  ob::EngineConfig config;
  config.network = true;
  ob::Engine engine(config, *store);
  ob::CreditQueue& credits = ob::CreditQueue::of(engine);
  auto owner = std::make_shared<char>();
  std::size_t landed = 0;
  credits.on_landed(owner, [&](const std::string&, const nlohmann::json&) { ++landed; });
  for (auto _ : state) {
    const std::size_t before = landed;
    credits.add("Pilot", 1);
    while (landed == before) engine.frame();
  }
  state.counters["pending"] = static_cast<double>(credits.pending());
}
BENCHMARK(BM_PendingCreditChange)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
