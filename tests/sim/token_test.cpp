// The tree's access token comes from the environment and is kept out of reach: the running game
// leaves no copy of it in its environment block, and makes no core dumps while it holds one.
#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/secret_env.hpp"
#include "support/orebase_process.hpp"

namespace ob {
namespace {

namespace fs = std::filesystem;

TEST(Token, TakenFromTheEnvironmentLeavesNoCopyAndNoCoreDumps) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("OB_TEST_SECRET", "s3cret-token", 1);
    const char* block = std::getenv("OB_TEST_SECRET");
    const std::string taken = take_secret_env("OB_TEST_SECRET");
    int failures = 0;
    failures += taken != "s3cret-token";
    failures += std::getenv("OB_TEST_SECRET") != nullptr;
    failures += std::string(block).find("s3cret") != std::string::npos;  // the old bytes are gone
    failures += prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0;
    _exit(failures);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed checks: " << WEXITSTATUS(status);

  // Without a token nothing changes: core dumps stay as the system has them.
  EXPECT_EQ(take_secret_env("OB_TEST_NO_SUCH_SECRET"), "");
}

TEST(Token, RunningGameShowsNoTokenInItsEnvironment) {
  const fs::path dir = fs::temp_directory_path() / ("orebase-token-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string token = "tok-3f9a1c77e2";
  test::Orebase game({"--data-dir", dir.string(), "--network", "offline", "drive"},
                     {"OREBASE_TREE_TOKEN=" + token, "HOME=" + dir.string(), "PATH=/usr/bin:/bin"});
  ASSERT_TRUE(game.send("{\"op\":\"scene\"}\n"));
  ASSERT_TRUE(game.read_line());  // it has read its settings by now
  std::ifstream environ_file("/proc/" + std::to_string(game.pid()) + "/environ", std::ios::binary);
  const std::string block((std::istreambuf_iterator<char>(environ_file)), {});
  // Once the game stops making core dumps the system lets only root read that file.
  if (geteuid() == 0) {
    EXPECT_FALSE(block.empty());
  }
  EXPECT_EQ(block.find(token), std::string::npos);
  const auto ended = game.finish();
  EXPECT_EQ(ended.code, 0) << ended.err;
  EXPECT_EQ(ended.err.find(token), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ob
