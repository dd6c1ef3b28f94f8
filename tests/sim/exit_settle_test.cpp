// A credit earned just before the game closes still reaches the tree: on exit the game waits a
// few seconds for online writes on their way.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/loopback_tree_server.hpp"
#include "support/orebase_process.hpp"

namespace ob {
namespace {

namespace fs = std::filesystem;

TEST(ClosingGame, WaitsForACreditOnItsWay) {
  const std::string token = "exit-token";
  test::LoopbackTreeServer tree(token);
  tree.put({"Users", "Pilot"}, 40);
  tree.server().slow_delay = std::chrono::milliseconds(300);
  tree.set_fault(test::Fault::slow_reply);  // every answer comes late

  const fs::path dir = fs::temp_directory_path() / ("orebase-exit-settle-" + std::to_string(getpid()));
  fs::create_directories(dir);
  test::Orebase game({"--data-dir", dir.string(), "--scenes", OREBASE_TEST_SCENES, "--tree-url", tree.url(),
                      "--allow-insecure-http", "--network", "online", "drive"},
                     {"OREBASE_TREE_TOKEN=" + token, "PATH=/usr/bin:/bin"});
  ASSERT_TRUE(game.send(R"({"op":"store_set","key":"UserName","value":"Pilot"})" "\n"
                        R"({"op":"load","scene":"account"})" "\n"
                        R"({"op":"step","frames":1})" "\n"
                        R"({"op":"call","object":"account","component":"DATABASE","operation":"FS"})" "\n"));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(game.read_line());
  const auto ended = game.finish();  // closes the driver's input at once
  EXPECT_EQ(ended.code, 0) << ended.err;
  EXPECT_EQ(tree.value({"Users", "Pilot"}), 41);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ob
