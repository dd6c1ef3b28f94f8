// One copy of the game per data directory. A second `orebase` on the same directory (the game,
// the driver, or a `store` command that changes the save) says which process holds it and exits
// without touching the save; `store dump` still looks. Two copies started at the same moment on
// an empty directory: one runs, the other says so, and nothing is moved aside.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/orebase_process.hpp"

namespace ob {
namespace {

namespace fs = std::filesystem;
using test::Orebase;

class SecondCopy : public testing::Test {
 protected:
  SecondCopy() : dir_(fs::temp_directory_path() / ("orebase-second-copy-" + std::to_string(getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    signal(SIGPIPE, SIG_IGN);
  }
  ~SecondCopy() override { fs::remove_all(dir_); }
  std::vector<std::string> game(const char* command = "drive") const {
    return {"--data-dir", dir_.string(), "--network", "offline", command};
  }
  std::vector<std::string> store(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--data-dir", dir_.string(), "store"});
    return args;
  }
  bool moved_aside() const {
    for (const auto& item : fs::directory_iterator(dir_))
      if (item.path().filename().string().find(".corrupt-") != std::string::npos) return true;
    return false;
  }
  fs::path dir_;
};

TEST_F(SecondCopy, IsRefusedWithTheFirstOnesNameAndTheSaveIsUntouched) {
  Orebase first(game());
  ASSERT_TRUE(first.send(R"({"op":"store_set","key":"D_Gold_S0","value":5})" "\n"));
  ASSERT_TRUE(first.read_line());
  const std::string holder = "process " + std::to_string(first.pid());

  struct Attempt {
    const char* what;
    std::vector<std::string> args;
  };
  const Attempt refused[] = {
      {"driver", game()},
      {"check-scenes", game("check-scenes")},
      {"store set", store({"set", "D_Gold_S0", "1"})},
      {"store reset", store({"reset"})},
  };
  for (const Attempt& a : refused) {
    Orebase second(a.args);
    second.send(R"({"op":"store_set","key":"D_Gold_S0","value":1})" "\n");
    const auto ended = second.finish();
    EXPECT_EQ(ended.code, 1) << a.what;
    EXPECT_NE(ended.err.find(holder), std::string::npos) << a.what << ": " << ended.err;
    EXPECT_NE(ended.err.find("in use"), std::string::npos) << a.what << ": " << ended.err;
  }

  // Looking is allowed beside the running game, and sees its committed values.
  Orebase dump(store({"dump"}));
  const auto dumped = dump.finish();
  EXPECT_EQ(dumped.code, 0) << dumped.err;
  EXPECT_NE(dumped.out.find(R"({"key":"D_Gold_S0","kind":"int","value":5})"), std::string::npos) << dumped.out;

  ASSERT_TRUE(first.send(R"({"op":"store_get","key":"D_Gold_S0","kind":"int"})" "\n"));
  const auto answer = first.read_line();
  ASSERT_TRUE(answer);
  EXPECT_EQ(nlohmann::json::parse(*answer)["value"], 5);
  EXPECT_EQ(first.finish().code, 0);
  EXPECT_FALSE(moved_aside());

  // Once the first has gone, the directory is free again.
  Orebase later(store({"get", "D_Gold_S0"}));
  const auto got = later.finish();
  EXPECT_EQ(got.code, 0) << got.err;
  EXPECT_EQ(got.out, "5\n");
}

TEST_F(SecondCopy, TwoStartingTogetherOnAnEmptyDirectoryOneRuns) {
  for (int trial = 0; trial < 5; ++trial) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Orebase a(game()), b(game());
    const pid_t pid_a = a.pid(), pid_b = b.pid();
    for (Orebase* p : {&a, &b}) {
      p->send(R"({"op":"store_set","key":"D_Gold_S0","value":)" + std::to_string(p->pid()) + "}\n");
    }
    // The one that runs answers and stays (its input is still open); the other ends at once.
    const bool a_ran = a.read_line().has_value();
    const bool b_ran = b.read_line().has_value();
    const auto ended_a = a.finish();
    const auto ended_b = b.finish();
    ASSERT_NE(a_ran, b_ran) << "trial " << trial << ": " << ended_a.err << " / " << ended_b.err;
    EXPECT_EQ((a_ran ? ended_a : ended_b).code, 0);
    const auto& refused = a_ran ? ended_b : ended_a;
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("in use"), std::string::npos) << refused.err;
    EXPECT_FALSE(moved_aside()) << "trial " << trial;
    Orebase check(store({"get", "D_Gold_S0"}));
    EXPECT_EQ(check.finish().out, std::to_string(a_ran ? pid_a : pid_b) + "\n");
  }
}

}  // namespace
}  // namespace ob
