// Cost of one save-store write (and read) on a real file: the game writes a key for every unit
// of resource it moves, so a set must stay far below a frame. Beside it, the same upsert through
// SQLite itself with the store's journal and sync settings, on the same disk: what the store
// adds to a committed set.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "bench_save.hpp"

namespace {

void BM_SqliteSetInt(benchmark::State& state) {
  const auto save = ob::bench::open_bench_save(state, "store");
  if (!save) return;
  ob::SqliteStore* store = save->store.get();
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

// The same committed set with nothing around it: one connection in WAL mode with synchronous
// NORMAL, the store's table and upsert as a prepared statement, SQLite's own checkpointing.
void BM_RawSqliteSetInt(benchmark::State& state) {
  const ob::bench::BenchDir dir("store");
  sqlite3* db = nullptr;
  const std::string name = ob::store_path(dir.path()).string();
  if (sqlite3_open(name.c_str(), &db) != SQLITE_OK ||
      sqlite3_exec(db,
                   "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                   "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, tval TEXT, "
                   "CHECK ((ival IS NULL) <> (tval IS NULL))) WITHOUT ROWID",
                   nullptr, nullptr, nullptr) != SQLITE_OK) {
    state.SkipWithError("cannot open the database");
    sqlite3_close(db);
    return;
  }
  sqlite3_stmt* set = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO kv(key, ival, tval) VALUES (?1, ?2, NULL) "
                     "ON CONFLICT(key) DO UPDATE SET ival = excluded.ival, tval = NULL",
                     -1, &set, nullptr);
  auto set_int = [&](const std::string& key, int value) {
    sqlite3_bind_text(set, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(set, 2, value);
    const int rc = sqlite3_step(set);
    sqlite3_reset(set);
    return rc == SQLITE_DONE;
  };
  for (int i = 0; i < 100; ++i) set_int("D_Crystal_S" + std::to_string(i), i);
  const std::string key = "D_Crystal_S0";
  int32_t value = 0;
  for (auto _ : state) {
    if (!set_int(key, ++value)) {
      state.SkipWithError("write failed");
      break;
    }
  }
  sqlite3_finalize(set);
  sqlite3_close(db);
}
BENCHMARK(BM_RawSqliteSetInt)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SqliteGetInt(benchmark::State& state) {
  const auto save = ob::bench::open_bench_save(state, "store");
  if (!save) return;
  ob::SqliteStore* store = save->store.get();
  for (int i = 0; i < 100; ++i) store->set_int("D_Crystal_S" + std::to_string(i), i);
  for (auto _ : state) benchmark::DoNotOptimize(store->get_int("D_Crystal_S50"));
}
BENCHMARK(BM_SqliteGetInt)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
