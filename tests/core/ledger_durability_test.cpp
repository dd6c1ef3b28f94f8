// The ledger on the real SQLite store: write-through seen by a second
// connection, and a process killed right after a change.
#include "core/game_controller.hpp"
#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace ob {
namespace {

// The process id keeps parallel runs apart, and removing the directory first clears what an
// earlier run with the same id left.
std::filesystem::path fresh_dir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("orebase-" + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(LedgerDurability, EveryChangeIsVisibleToASecondStoreAtOnce) {
  const auto dir = fresh_dir("writethrough");
  auto store = SqliteStore::open(store_path(dir));
  // A separate connection sees only what the first has committed, so a change still held in an
  // open transaction would fail the checks.
  auto observer = SqliteStore::open(store_path(dir));
  ASSERT_TRUE(store && observer);
  EngineConfig config;
    config.scenes_dir = OREBASE_SOURCE_SCENES;
    Engine engine(config, *store);
  ASSERT_TRUE(engine.load_scene("demo"));
  engine.frame();
  auto* g = engine.world()->find_id("ledger")->get<GameController>();
  g->Add_Deposit_Crystal_S(3);
  EXPECT_EQ(observer->get_int("D_Crystal_S0"), 3);
  g->Remove_Energy(2);
  EXPECT_EQ(observer->get_int("Energy0"), -2);
  g->Add_Gold();
  // With the flag down just one run is made; its gold slot comes after 18 frames.
  g->Transfer_of_Deposits = false;
  g->Start_Transfer_of_Deposits();
  for (int i = 0; i < 18; ++i) engine.frame();
  EXPECT_EQ(observer->get_int("D_Gold_S0"), 1);
  std::filesystem::remove_all(dir);
}

TEST(LedgerDurability, ChangeSurvivesSigkillRightAfterIt) {
  const auto dir = fresh_dir("sigkill");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    auto store = SqliteStore::open(store_path(dir));
    // _exit ends the child without running the exit handlers copied from the test process.
    if (!store) _exit(3);
    EngineConfig config;
    config.scenes_dir = OREBASE_SOURCE_SCENES;
    Engine engine(config, *store);
    if (!engine.load_scene("demo")) _exit(4);
    engine.frame();
    auto* g = engine.world()->find_id("ledger")->get<GameController>();
    for (int i = 1; i <= 50; ++i) g->Add_Deposit_Meteorite(1);
    // Sent after the fiftieth change has returned, so the parent cannot kill too early.
    const char done = 'k';
    (void)!write(ready[1], &done, 1);
    for (;;) pause();  // killed here, with the store still open
  }
  // The parent must close its own write end: if the child exits early, read then returns 0 instead
  // of blocking for good.
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  kill(child, SIGKILL);
  int status = 0;
  // Waits until the child is gone, and its file locks with it, before the store is opened again.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::string error;
  auto store = SqliteStore::open(store_path(dir), &error);
  ASSERT_TRUE(store) << error;
  EXPECT_EQ(store->get_int("D_Meteorite_S0"), 50);
  // Opened cleanly: nothing was moved aside.
  for (auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find("corrupt"), std::string::npos) << e.path();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ob
