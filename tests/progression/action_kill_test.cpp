// A game action that writes several keys (a purchase pays four deposits and stores its flag; a
// shipment lowers a deposit, raises a cargo line and may store the passed flag) is one commit: a
// process killed at any write of it leaves the save as it was before the action or as it is
// after it, never in between. The kill comes from a disk that kills the process just before
// its n-th write, for every n until the action completes. Likewise, in one process, for a
// failed n-th write, sync or write lock (another program holding it): the save is before or
// after, and the game's next write lands.
#include "progression_fixture.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "core/game_controller.hpp"
#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"
#include "progression/buyed_check.hpp"
#include "progression/transfer_resources.hpp"
#include "support/faulty_disk.hpp"

namespace ob {
namespace {

namespace fs = std::filesystem;
using test::FaultyDisk;

struct ActionCase {
  const char* name;
  const char* scene;
  std::map<std::string, int32_t> before;  // what the save holds when the action starts
  std::function<void(World&)> act;
  friend void PrintTo(const ActionCase& c, std::ostream* out) { *out << c.name; }
};

class KillDuringAction : public testing::TestWithParam<ActionCase> {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("orebase-action-kill-" + std::to_string(getpid()));
    fs::remove_all(root_);
    auto store = SqliteStore::open(store_path(root_ / "pristine"));
    ASSERT_TRUE(store);
    for (const auto& [key, value] : GetParam().before) ASSERT_TRUE(store->set_int(key, value));
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the action in a child on a copy of the pristine save; the child is killed just before
  // its `kill_at`-th write (0: never). Returns whether it was killed, and the save afterwards.
  std::pair<bool, std::vector<SaveStore::Entry>> run(int kill_at) {
    const fs::path dir = root_ / ("run" + std::to_string(kill_at));
    fs::create_directories(dir);
    fs::copy_file(store_path(root_ / "pristine"), store_path(dir));
    const pid_t child = fork();
    if (child == 0) {
      SqliteStore::Options options;
      options.vfs = FaultyDisk::name();
      auto store = SqliteStore::open(store_path(dir), options);
      if (!store) _exit(3);
      EngineConfig config = test::progression_config();
      config.network = false;
      Engine engine(config, *store);
      if (!engine.load_scene(GetParam().scene)) _exit(4);
      engine.frame();
      FaultyDisk::kill_at_write(kill_at);
      GetParam().act(*engine.world());
      FaultyDisk::kill_at_write(0);
      engine.frame();
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const bool killed = WIFSIGNALED(status);
    if (!killed) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << "the child failed before the action";
    }
    std::vector<SaveStore::Entry> entries;
    std::string error;
    auto store = SqliteStore::open(store_path(dir), &error);
    EXPECT_TRUE(store) << error;
    if (store) entries = store->entries();
    for (const auto& item : fs::directory_iterator(dir)) {
      EXPECT_EQ(item.path().filename().string().find(".corrupt-"), std::string::npos) << "moved aside";
    }
    return {killed, entries};
  }

  // Runs the action in this process on a copy of the pristine save, with the n-th `op` of the
  // disk failing (0: none). Whether the fault was reached, and the save afterwards; the store's
  // next write after the action is checked to land.
  std::pair<bool, std::vector<SaveStore::Entry>> run_with_fault(FaultyDisk::Op op, int n) {
    const fs::path dir = root_ / ("fault" + std::to_string(static_cast<int>(op)) + "-" + std::to_string(n));
    fs::create_directories(dir);
    fs::copy_file(store_path(root_ / "pristine"), store_path(dir));
    FaultyDisk::Scope healthy_afterwards;
    bool fired = false;
    {
      SqliteStore::Options options;
      options.vfs = FaultyDisk::name();
      options.busy_timeout_ms = 0;  // a refused lock is not tried again
      auto store = SqliteStore::open(store_path(dir), options);
      EXPECT_TRUE(store);
      if (!store) return {false, {}};
      EngineConfig config = test::progression_config();
      config.network = false;
      Engine engine(config, *store);
      EXPECT_TRUE(engine.load_scene(GetParam().scene));
      engine.frame();
      FaultyDisk::fail_at(op, n);
      GetParam().act(*engine.world());
      fired = FaultyDisk::fault_fired();
      FaultyDisk::clear_fault();
      EXPECT_TRUE(store->set_int("later_write", n)) << "the next write after the action";
    }
    auto store = SqliteStore::open(store_path(dir));  // the default VFS: what is really on disk
    EXPECT_TRUE(store);
    std::vector<SaveStore::Entry> entries;
    if (!store) return {fired, entries};
    EXPECT_EQ(store->get_int("later_write"), n) << "the next write after the action is lost";
    for (auto& e : store->entries())
      if (e.key != "later_write") entries.push_back(e);
    return {fired, entries};
  }

  fs::path root_;
};

TEST_P(KillDuringAction, AFailedWriteSyncOrLockLeavesBeforeOrAfterAndTheNextWriteLands) {
  using Op = FaultyDisk::Op;
  const auto [fired, after] = run_with_fault(Op::write, 0);
  ASSERT_FALSE(fired);
  std::vector<SaveStore::Entry> before;
  for (const auto& [key, value] : GetParam().before) before.push_back({key, false, value, {}});
  ASSERT_NE(after, before) << "the action changed nothing";
  for (Op op : {Op::write, Op::sync, Op::lock}) {
    int faults = 0;
    for (int n = 1; n < 200; ++n) {
      const auto [reached, seen] = run_with_fault(op, n);
      if (!reached) break;  // the action needed fewer than n of them
      ++faults;
      EXPECT_TRUE(seen == before || seen == after)
          << "operation " << static_cast<int>(op) << " number " << n << " failed: the save is between";
    }
    EXPECT_GT(faults, 0);
    std::printf("%s: failed each of its %d %s\n", GetParam().name, faults,
                op == Op::write ? "writes" : op == Op::sync ? "syncs" : "write locks");
  }
}

TEST_P(KillDuringAction, LeavesTheSaveBeforeOrAfterNeverBetween) {
  const auto [never_killed, after] = run(0);
  ASSERT_FALSE(never_killed);
  std::vector<SaveStore::Entry> before;
  for (const auto& [key, value] : GetParam().before) before.push_back({key, false, value, {}});
  ASSERT_NE(after, before) << "the action changed nothing";

  int kills = 0;
  for (int n = 1; n < 200; ++n) {
    const auto [killed, seen] = run(n);
    if (!killed) break;  // the action finished before its n-th write
    ++kills;
    EXPECT_TRUE(seen == before || seen == after) << "killed at write " << n << ": the save is between";
  }
  EXPECT_GT(kills, 0);
  std::printf("%s: killed at each of its %d writes\n", GetParam().name, kills);
}

BuyedCheck& shop(World& w, const char* id) { return *w.find_id(id)->get<BuyedCheck>(); }
Transfer_Resources& ship(World& w) { return *w.find_id("ship")->get<Transfer_Resources>(); }

INSTANTIATE_TEST_SUITE_P(
    Actions, KillDuringAction,
    testing::Values(
        ActionCase{"Purchase",
                   "shop",
                   {{"D_Barrel_S0", 50}, {"D_Crystal_S0", 50}, {"D_Gold_S0", 50}, {"D_Meteorite_S0", 50}},
                   [](World& w) { shop(w, "shop_a").Buy(); }},
        ActionCase{"ShipmentThatPassesTheLevel",
                   "Level_1",
                   {{"Barrel_S_inShip0", 300},
                    {"Crystal_S_inShip0", 300},
                    {"Meteorit_S_inShip0", 300},
                    {"Gold_S_inShip0", 300},
                    {"Energy0", 150}},
                   [](World& w) {
                     Transfer_Resources& s = ship(w);
                     s.Need_Total_Resurces = 300;
                     s.Need_Energy = 100;
                     s.Enable_Transfer();
                     s.Transfer_Energy();
                   }}),
    [](const testing::TestParamInfo<ActionCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace ob
