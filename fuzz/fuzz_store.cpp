// Store values edited by another program: the fuzzer writes a store file with raw SQLite
// (negative deposits, odd flags, very long texts, values of the wrong kind, rows that break the
// table's own rule, damaged bytes), then the game opens it, loads the demo scene and plays. The
// store must open (moving a damaged file aside), the ledger must use what it reads unchanged,
// and nothing may crash.
#include "core/game_controller.hpp"
#include "core/save_keys.hpp"
#include "fuzz_support.hpp"
#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"

#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

fs::path& work_dir() {
  static fs::path dir;
  return dir;
}

std::string key_of(FuzzedDataProvider& in) {
  static const std::vector<std::string> known = [] {
    std::vector<std::string> k;
    for (int level : {0, 1, -1, 2147483647})
      for (ob::LevelKey key : {ob::LevelKey::D_Barrel_S, ob::LevelKey::D_Crystal_S, ob::LevelKey::D_Meteorite_S,
                               ob::LevelKey::D_Gold_S, ob::LevelKey::Energy, ob::LevelKey::Money,
                               ob::LevelKey::Barrel_S_inShip, ob::LevelKey::Global_Level_})
        k.push_back(ob::level_key(key, level));
    for (int index : {58, 0, 1, -1}) k.push_back(ob::purchase_key(index));
    k.emplace_back(ob::kUserNameKey);
    k.emplace_back(ob::kRecordPrefixKey);
    k.emplace_back("");
    return k;
  }();
  if (in.ConsumeIntegralInRange(0, 3) == 0) return in.ConsumeRandomLengthString(64);
  return known[in.ConsumeIntegralInRange<size_t>(0, known.size() - 1)];
}

// A text of up to a megabyte from a short piece of input.
std::string long_text(FuzzedDataProvider& in) {
  std::string piece = in.ConsumeRandomLengthString(16);
  const size_t repeat = in.ConsumeBool() ? 1 : in.ConsumeIntegralInRange<size_t>(1, 1 << 20);
  std::string out;
  if (piece.empty()) piece = "x";
  while (out.size() < repeat) out += piece;
  out.resize(std::min(out.size(), size_t{1} << 20));
  return out;
}

// Binds one column: NULL, an integer of any width, a real, a text or a blob.
int bind_any(sqlite3_stmt* s, int column, FuzzedDataProvider& in, int preferred) {
  int kind = in.ConsumeIntegralInRange(0, 7);
  if (kind >= 5) kind = preferred;
  switch (kind) {
    case 0: return sqlite3_bind_null(s, column);
    case 1: {
      static const int64_t edges[] = {777, 0, -1, 2147483647, -2147483648LL, 2147483648LL, INT64_MAX, INT64_MIN, 776};
      const int64_t v = in.ConsumeBool() ? edges[in.ConsumeIntegralInRange<size_t>(0, std::size(edges) - 1)]
                                         : in.ConsumeIntegral<int64_t>();
      return sqlite3_bind_int64(s, column, v);
    }
    case 2: return sqlite3_bind_double(s, column, in.ConsumeFloatingPoint<double>());
    case 3: {
      const std::string t = long_text(in);
      return sqlite3_bind_text64(s, column, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    default: {
      const std::string b = in.ConsumeRandomLengthString(32);
      return sqlite3_bind_blob64(s, column, b.data(), b.size(), SQLITE_TRANSIENT);
    }
  }
}

void write_rows(const fs::path& path, FuzzedDataProvider& in) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return;
  }
  // Another program need not keep the table's rule that a row holds exactly one kind.
  if (in.ConsumeBool()) sqlite3_exec(db, "PRAGMA ignore_check_constraints = 1", nullptr, nullptr, nullptr);
  if (in.ConsumeIntegralInRange(0, 7) == 0) sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv(key, ival, tval) VALUES (?1, ?2, ?3)", -1, &insert, nullptr);
  const int rows = in.ConsumeIntegralInRange(0, 24);
  for (int i = 0; i < rows && insert; ++i) {
    const std::string key = key_of(in);
    sqlite3_bind_text64(insert, 1, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    const bool text_row = in.ConsumeIntegralInRange(0, 3) == 0;
    bind_any(insert, 2, in, text_row ? 0 : 1);
    bind_any(insert, 3, in, text_row ? 3 : 0);
    sqlite3_step(insert);
    sqlite3_reset(insert);
    sqlite3_clear_bindings(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

// A few damaged bytes anywhere in the file (the header, the schema, a row).
void damage(const fs::path& path, FuzzedDataProvider& in) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size == 0) return;
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  const int flips = in.ConsumeIntegralInRange(1, 4);
  for (int i = 0; i < flips; ++i) {
    f.seekp(static_cast<std::streamoff>(in.ConsumeIntegralInRange<uint64_t>(0, size - 1)));
    f.put(static_cast<char>(in.ConsumeIntegral<uint8_t>()));
  }
}

// How a row is really stored, for messages.
std::string raw_row(const fs::path& path, const std::string& key) {
  sqlite3* db = nullptr;
  std::string out = "unreadable";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT typeof(ival), quote(ival), typeof(tval), length(tval) FROM kv WHERE key = ?1", -1,
                       &s, nullptr);
    sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (s && sqlite3_step(s) == SQLITE_ROW) {
      out.clear();
      for (int i = 0; i < 4; ++i) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        out += std::string(i ? " " : "") + (t ? t : "NULL");
      }
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

void check_ledger(ob::GameController& g, ob::SaveStore& s, const char* when) {
  using ob::LevelKey;
  const std::pair<int, LevelKey> counters[] = {{g.D_Barrel_S, LevelKey::D_Barrel_S},
                                               {g.D_Crystal_S, LevelKey::D_Crystal_S},
                                               {g.D_Meteorite_S, LevelKey::D_Meteorite_S},
                                               {g.D_Gold_S, LevelKey::D_Gold_S},
                                               {g.Energy, LevelKey::Energy}};
  for (const auto& [held, key] : counters) {
    const std::string name = ob::level_key(key, g.Global_Level);
    const int stored = s.get_int(name);
    ob::fuzz::check(held == stored, std::string(when) + ", the ledger holds " + std::to_string(held) + " for " +
                                        name + " but the store " + std::to_string(stored));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ob::fuzz::quiet_logs();
  const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  work_dir() = base / ("orebase-fuzz-store-" + std::to_string(getpid()));
  fs::create_directories(work_dir());
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(work_dir(), ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::error_code ec;
  fs::remove_all(work_dir(), ec);
  fs::create_directories(work_dir());
  const fs::path path = ob::store_path(work_dir());
  {
    std::string error;
    auto fresh = ob::SqliteStore::open(path, &error);  // a genuine empty store to start from
    ob::fuzz::check(fresh != nullptr, "a fresh store cannot be created: " + error);
  }
  write_rows(path, in);
  if (in.ConsumeIntegralInRange(0, 5) == 0) damage(path, in);

  std::string error;
  auto store = ob::SqliteStore::open(path, &error);
  ob::fuzz::check(store != nullptr, "an edited store file could not be used: " + error);
  for (const auto& e : store->entries())  // every row reads as one kind with a value
    if (!(e.is_text ? store->get_int(e.key) == 0 : store->get_text(e.key).empty()))
      ob::fuzz::fault("a key reads as both kinds: " + e.key + " (" + raw_row(path, e.key) + ")");

  ob::EngineConfig config;
  config.scenes_dir = OREBASE_SOURCE_SCENES;
  config.network = false;
  ob::Engine engine(config, *store);
  if (!engine.load_scene("demo")) ob::fuzz::fault("the demo scene does not load");
  engine.frame();
  ob::GameObject* ledger = engine.world()->find_id("ledger");
  ob::GameController* g = ledger ? ledger->get<ob::GameController>() : nullptr;
  if (!g) ob::fuzz::fault("the demo scene has no ledger");
  check_ledger(*g, *store, "at the start");
  // A file marked for newer writers opens read-only: the game plays on in memory and the file
  // keeps what it held.
  const bool writable = store->set_int("fuzz_probe", 1);
  const auto before = store->entries();
  // Play on the stored values: bank a load, earn, spend, and let the transfer run.
  g->Add_Gold();
  g->Add_Crystal_S();
  g->Start_Transfer_of_Deposits();
  g->Full_Res();
  g->Remove_Energy(in.ConsumeIntegral<int>());
  g->Add_Energy(in.ConsumeIntegral<int>());
  g->Multi_Remove_Gold(in.ConsumeIntegral<int>());
  g->Save_Data_Post_Buy();
  for (int i = 0; i < 30; ++i) engine.frame();
  if (writable) {
    check_ledger(*g, *store, "after play");
  } else {
    ob::fuzz::check(store->entries() == before, "a store that refuses writes changed");
  }
  ob::fuzz::check_structure(*engine.world());
  return 0;
}
