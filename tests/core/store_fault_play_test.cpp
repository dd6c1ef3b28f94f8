// Playing on while the save store's disk fails: full, or gone read-only under the game. Frames
// keep running and the ledger keeps counting in memory, the failure is said once in one log
// line, and nothing that was written before is lost. When the disk recovers, the next change
// of a counter writes its full value again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <filesystem>

#include "core/game_controller.hpp"
#include "core/resource_kind.hpp"
#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"
#include "platform/ui.hpp"
#include "support/faulty_disk.hpp"
#include "support/log_capture.hpp"

namespace ob {
namespace {

namespace fs = std::filesystem;
using test::FaultyDisk;

class StoreFaultPlay : public testing::TestWithParam<FaultyDisk::Mode> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("orebase-store-fault-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    SqliteStore::Options options;
    options.vfs = FaultyDisk::name();
    ASSERT_FALSE(options.vfs.empty());
    store_ = SqliteStore::open(store_path(dir_), options);
    ASSERT_TRUE(store_);
    EngineConfig config;
    config.scenes_dir = OREBASE_SOURCE_SCENES;
    config.network = false;
    engine_ = std::make_unique<Engine>(config, *store_);
    engine_->process().get<BoostTimer>().X2 = 0;
    ASSERT_TRUE(engine_->load_scene("demo"));
    engine_->frame();
    ledger_ = engine_->world()->find_id("ledger")->get<GameController>();
    ASSERT_TRUE(ledger_);
  }
  void TearDown() override {
    engine_.reset();
    store_.reset();
    fs::remove_all(dir_);
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) engine_->frame();
  }
  // Carries one gold to the station's banking routine and lets it run.
  void bank_a_gold() {
    ledger_->Add_Gold();
    ledger_->Start_Transfer_of_Deposits();
    frames(20);
  }
  std::unique_ptr<SqliteStore> reopen() {
    engine_.reset();
    store_.reset();
    return SqliteStore::open(store_path(dir_));  // the default VFS: what is really on disk
  }

  fs::path dir_;
  std::unique_ptr<SqliteStore> store_;
  std::unique_ptr<Engine> engine_;
  GameController* ledger_ = nullptr;
  FaultyDisk::Scope disk_;
};

TEST_P(StoreFaultPlay, GamePlaysOnSaysOnceAndLosesNothingWritten) {
  GameController& g = *ledger_;
  // Progress that reached the disk.
  g.Add_Deposit_Gold(5);
  g.Add_Energy(12);
  bank_a_gold();
  ASSERT_TRUE(store_->set_int("58", 777));
  ASSERT_TRUE(store_->set_text("UserName", "Ann"));
  const auto written = store_->entries();
  ASSERT_EQ(store_->get_int("D_Gold_S0"), 6);

  test::LogCapture log;
  FaultyDisk::reset_counts();
  FaultyDisk::set(GetParam());
  const double before = engine_->world()->time().time;
  for (int round = 0; round < 20; ++round) {
    g.Add_Deposit_Gold(1);
    g.Remove_Energy(1);
    g.Full_Res();
    bank_a_gold();
  }
  frames(600);
  // Ten seconds of play and every change counted in memory and on the labels.
  EXPECT_NEAR(engine_->world()->time().time - before, (20 * 20 + 600) / 60.0, 1e-3);
  EXPECT_EQ(g.D_Gold_S, 6 + 20 * (1 + 1000 + 1));
  EXPECT_EQ(g.Energy, 12 - 20);
  EXPECT_EQ(g.D_Crystal_S, 20 * 1000);
  EXPECT_EQ(engine_->world()->find_id("d_gold_text")->get<Label>()->text, std::to_string(g.D_Gold_S));
  EXPECT_GT(FaultyDisk::refused(), 0) << "the fault never reached the store";
  // The store still shows what the disk holds.
  EXPECT_EQ(store_->get_int("D_Gold_S0"), 6);
  EXPECT_EQ(store_->entries(), written);
  // Said once: one line for the whole episode, naming the failure.
  const auto errors = log.lines("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("progress is not being saved"), std::string::npos) << errors[0];
  EXPECT_TRUE(log.lines("warning").empty());

  // The disk comes back: the next change of a counter writes its whole value.
  FaultyDisk::set(FaultyDisk::Mode::healthy);
  g.Add_Deposit_Gold(1);
  EXPECT_EQ(store_->get_int("D_Gold_S0"), g.D_Gold_S);
  EXPECT_EQ(log.lines("info").size(), 1u);  // writes work again
  EXPECT_EQ(log.lines("error").size(), 1u);
  const int gold = g.D_Gold_S;

  const int refused = FaultyDisk::refused();
  auto reopened = reopen();
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->get_int("D_Gold_S0"), gold);
  EXPECT_EQ(reopened->get_int("Energy0"), 12);  // changed only while the disk failed
  EXPECT_EQ(reopened->get_int("58"), 777);
  EXPECT_EQ(reopened->get_text("UserName"), "Ann");
  int lost_values = 0;
  for (const auto& e : written) {
    if (e.key == "D_Gold_S0") continue;  // written again after the recovery, checked above
    const bool kept = e.is_text ? reopened->get_text(e.key) == e.text_value : reopened->get_int(e.key) == e.int_value;
    if (!kept) ++lost_values;
  }
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos) << e.path();
  RecordProperty("refused_disk_writes", refused);
  RecordProperty("error_lines", static_cast<int>(errors.size()));
  RecordProperty("lost_values", lost_values);
  std::printf("store fault (%s): %d disk writes refused, %zu error line, %zu values checked, %d lost values\n",
              GetParam() == FaultyDisk::Mode::full ? "disk full" : "read-only", refused, errors.size(), written.size(),
              lost_values);
  EXPECT_EQ(lost_values, 0);
}

TEST_P(StoreFaultPlay, AFaultThatNeverEndsStillLosesNothingWritten) {
  GameController& g = *ledger_;
  g.Add_Deposit_Crystal_S(40);
  g.Add_Deposit_Gold(2);
  const auto written = store_->entries();
  test::LogCapture log;
  FaultyDisk::set(GetParam());
  g.Add_Deposit_Crystal_S(1);
  g.to_Reset_Game();  // a delete-all that cannot happen; the scene reloads from what is on disk
  frames(2);
  ledger_ = engine_->world()->find_id("ledger")->get<GameController>();
  ASSERT_TRUE(ledger_);
  EXPECT_EQ(ledger_->D_Crystal_S, 40);
  EXPECT_EQ(ledger_->D_Gold_S, 2);
  frames(120);
  EXPECT_EQ(log.lines("error").size(), 1u);  // the failed delete-all is the same episode
  auto reopened = reopen();  // the process ends with the disk still failing
  FaultyDisk::set(FaultyDisk::Mode::healthy);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->entries(), written);
}

INSTANTIATE_TEST_SUITE_P(Disk, StoreFaultPlay, testing::Values(FaultyDisk::Mode::full, FaultyDisk::Mode::read_only),
                         [](const auto& case_info) { return case_info.param == FaultyDisk::Mode::full ? "Full" : "ReadOnly"; });

}  // namespace
}  // namespace ob
