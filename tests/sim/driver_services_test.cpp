/*
 * Exercises the driver's advertisement, typing and network operations, first against an engine in
 * the same process and then through the orebase binary. The fixture sends JSON lines to a driver
 * built on the shared test engine, and its tests compare the answers with the engine's own state.
 * Scene changes and the reward are checked only after a further frame has been stepped, so a step
 * stands between the command and the check. The last test instead writes a list of commands to a
 * file, feeds it to `orebase drive` and matches answers to commands by position.
 */
#include "support/online_engine.hpp"

#include "core/game_controller.hpp"
#include "platform/ads.hpp"
#include "platform/device.hpp"
#include "platform/ui.hpp"
#include "services/ads_controller.hpp"
#include "sim/driver.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace ob {
namespace {

class OnlineDriverOps : public testing::Test {
 protected:
  Json run(const std::string& line) { return Json::parse(driver_.handle_line(line)); }
  bool ok(const std::string& line) {
    const Json answer = run(line);
    return answer.value("ok", false);
  }

  // driver_ is built from game_.engine(), so game_ must stay declared first; it is then also
  // destroyed last.
  test::OnlineEngine game_;
  Driver driver_{game_.engine()};
};

TEST_F(OnlineDriverOps, WatchesAnAdvertisementToTheReward) {
  game_.load("ads_level");
  AdsController& ads = game_.comp<AdsController>("ads");
  ASSERT_TRUE(game_.run_until([&] { return ads.ad_loaded(); }));
  EXPECT_FALSE(ok(R"({"op":"ad","action":"earn"})"));  // nothing on screen yet
  EXPECT_FALSE(ok(R"({"op":"ad","action":"close"})"));
  ASSERT_TRUE(ok(R"({"op":"press","object":"watch_ads"})"));
  const Json state = run(R"({"op":"ad","action":"state"})");
  EXPECT_EQ(state["ad"]["format"], "rewarded");
  EXPECT_EQ(state["ad"]["reward_earned"], false);
  EXPECT_TRUE(ok(R"({"op":"ad","action":"earn"})"));
  EXPECT_FALSE(ok(R"({"op":"ad","action":"earn"})"));  // once per showing
  EXPECT_TRUE(ok(R"({"op":"ad","action":"close"})"));
  ASSERT_TRUE(ok(R"({"op":"step","frames":1})"));
  EXPECT_EQ(game_.comp<GameController>("ledger").D_Gold_S, 100);
  EXPECT_EQ(run(R"({"op":"ad","action":"state"})")["ad"], nullptr);
  EXPECT_FALSE(ok(R"({"op":"ad","action":"watch"})"));
  EXPECT_FALSE(ok(R"({"op":"ad"})"));
}

TEST_F(OnlineDriverOps, FillSwitchDecidesWhetherLoadsSucceed) {
  // The switch is set before the scene loads, so that no advertisement can load before fill is
  // off.
  EXPECT_TRUE(ok(R"({"op":"ads","fill":false})"));
  EXPECT_FALSE(game_.engine().ads().settings().fill);
  game_.load("ads_level");
  game_.seconds(1);
  EXPECT_FALSE(game_.comp<AdsController>("ads").ad_loaded());
  EXPECT_TRUE(ok(R"({"op":"ads","fill":true})"));
  EXPECT_TRUE(game_.engine().ads().settings().fill);
  EXPECT_FALSE(ok(R"({"op":"ads","fill":"yes"})"));
  EXPECT_FALSE(ok(R"({"op":"ads"})"));
}

TEST_F(OnlineDriverOps, TypesIntoShownInputFieldsOnly) {
  game_.load("Sign_In");
  game_.frames(1);
  const Json typed = run(R"({"op":"type","object":"nick_input","text":"Pilot"})");
  EXPECT_TRUE(typed.value("ok", false)) << typed.dump();
  EXPECT_EQ(game_.comp<InputField>("nick_input").text, "Pilot");
  EXPECT_FALSE(ok(R"({"op":"type","object":"title","text":"x"})"));       // not an input field
  EXPECT_FALSE(ok(R"({"op":"type","object":"nowhere","text":"x"})"));
  EXPECT_FALSE(ok(R"({"op":"type","object":"nick_input","text":5})"));
  game_.obj("form").set_active(false);
  EXPECT_FALSE(ok(R"({"op":"type","object":"nick_input","text":"x"})"));  // hidden
  // Still the first text: none of the refused lines above got as far as writing to the field.
  EXPECT_EQ(game_.comp<InputField>("nick_input").text, "Pilot");
}

TEST_F(OnlineDriverOps, NetworkOverrideSwitchesScenes) {
  game_.load("Level_1");
  EXPECT_TRUE(ok(R"({"op":"network","reachable":false})"));
  // The override is an optional, and an empty one does not compare equal to false, so this also
  // shows that an override is set.
  EXPECT_EQ(game_.engine().reachability().override_value(), false);
  ASSERT_TRUE(ok(R"({"op":"step","frames":1})"));
  EXPECT_EQ(game_.engine().active_scene(), "No Internet Connection");
  EXPECT_TRUE(ok(R"({"op":"network","reachable":true})"));
  ASSERT_TRUE(ok(R"({"op":"step","frames":1})"));
  EXPECT_EQ(game_.engine().active_scene(), "Main Menu");
  EXPECT_TRUE(ok(R"({"op":"network","reachable":null})"));
  EXPECT_EQ(game_.engine().reachability().override_value(), std::nullopt);
  EXPECT_FALSE(ok(R"({"op":"network","reachable":"up"})"));
  EXPECT_FALSE(ok(R"({"op":"network"})"));
}

// The same operations through the `orebase drive` program, as outside tools use them.
TEST(OrebaseDrive, OnlineOperationsWorkInTheProgram) {
  namespace fs = std::filesystem;
  std::random_device random;
  const fs::path dir = fs::temp_directory_path() / ("orebase_drive_" + std::to_string(random()));
  fs::create_directories(dir);
  // Two answers are checked by index below: 7 is the Ads_Viewed read and 10 the last step, so a
  // command inserted before them shifts those numbers. The 1.5 seconds before the press give the
  // advertisement time to load.
  const std::vector<std::string> commands = {
      R"({"op":"store_set","key":"UserName","value":"Pilot"})",
      R"({"op":"load","scene":"ads_level"})",
      R"({"op":"advance","seconds":1.5})",
      R"({"op":"press","object":"plus2"})",
      R"({"op":"ad","action":"earn"})",
      R"({"op":"ad","action":"close"})",
      R"({"op":"step","frames":2})",
      R"({"op":"get","object":"ads","component":"AdsController","field":"Ads_Viewed"})",
      R"({"op":"network","reachable":false})",
      R"({"op":"load","scene":"Level_1"})",
      R"({"op":"step","frames":1})",
  };
  {
    // The enclosing block closes the file, and so flushes it, before the program reads it.
    std::ofstream in(dir / "commands");
    for (const auto& c : commands) in << c << '\n';
  }
  const std::string command = std::string("'") + OREBASE_BINARY + "' --data-dir '" + (dir / "data").string() +
                              "' --scenes '" + OREBASE_TEST_SCENES + "' drive < '" + (dir / "commands").string() +
                              "' 2>/dev/null";
  std::vector<Json> answers;
  if (FILE* out = popen(command.c_str(), "r")) {
    std::string line;
    for (int ch; (ch = std::fgetc(out)) != EOF;) {
      if (ch != '\n') {
        line += static_cast<char>(ch);
        continue;
      }
      // Only text ended by a newline counts as an answer; a trailing fragment is dropped and then
      // shows up as a wrong count below.
      answers.push_back(Json::parse(line, nullptr, false));
      line.clear();
    }
    // pclose waits for the program and returns its wait status, which is 0 only for a normal exit
    // with code 0.
    EXPECT_EQ(pclose(out), 0);
  }
  std::error_code ignored;
  // The folder goes before the remaining assertions, since a failing ASSERT leaves the test at
  // once.
  fs::remove_all(dir, ignored);
  ASSERT_EQ(answers.size(), commands.size());
  for (std::size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i].value("ok", false), true) << commands[i];
  EXPECT_EQ(answers[7]["value"], 1);
  EXPECT_EQ(answers[10]["scene"], "No Internet Connection");
}

}  // namespace
}  // namespace ob
