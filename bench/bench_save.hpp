#pragma once
// A save store on a real file for the benchmarks, in a fresh temporary folder that goes away
// with it: what a player's disk costs, not memory.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/stores.hpp"

namespace ob::bench {

class BenchDir {
 public:
  explicit BenchDir(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("ob_bench_" + name + "_XXXXXX")).string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~BenchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The save in a folder of its own; null (and the benchmark skipped with the reason) when it
// cannot be made.
struct BenchSave {
  explicit BenchSave(const std::string& name) : dir(name) {}
  BenchDir dir;
  std::unique_ptr<SqliteStore> store;
};

inline std::unique_ptr<BenchSave> open_bench_save(benchmark::State& state, const std::string& name) {
  auto save = std::make_unique<BenchSave>(name);
  if (save->dir.path().empty()) {
    state.SkipWithError("cannot make a temporary folder");
    return nullptr;
  }
  std::string error;
  save->store = SqliteStore::open(store_path(save->dir.path()), &error);
  if (!save->store) {
    state.SkipWithError(("cannot open the store: " + error).c_str());
    return nullptr;
  }
  return save;
}

}  // namespace ob::bench
