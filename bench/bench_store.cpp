// Cost of one save-store write (and read) on a real file: the game writes a key for every unit
// of resource it moves, so a set must stay far below a frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/store.hpp"

namespace {

namespace fs = std::filesystem;

class BenchDir {
 public:
  BenchDir() {
    std::string pattern = (fs::temp_directory_path() / "ob_bench_store_XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~BenchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void BM_SqliteSetInt(benchmark::State& state) {
  BenchDir dir;
  auto store = ob::SqliteStore::open(ob::store_path(dir.path()));
  if (!store) {
    state.SkipWithError("cannot open the store");
    return;
  }
  // A store of about the game's size.
  for (int i = 0; i < 100; ++i) store->set_int("D_Crystal_S" + std::to_string(i), i);
  int32_t value = 0;
  for (auto _ : state) {
    if (!store->set_int("D_Crystal_S0", ++value)) {
      state.SkipWithError("write failed");
      break;
    }
  }
}
BENCHMARK(BM_SqliteSetInt)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SqliteGetInt(benchmark::State& state) {
  BenchDir dir;
  auto store = ob::SqliteStore::open(ob::store_path(dir.path()));
  if (!store) {
    state.SkipWithError("cannot open the store");
    return;
  }
  for (int i = 0; i < 100; ++i) store->set_int("D_Crystal_S" + std::to_string(i), i);
  for (auto _ : state) benchmark::DoNotOptimize(store->get_int("D_Crystal_S50"));
}
BENCHMARK(BM_SqliteGetInt)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
