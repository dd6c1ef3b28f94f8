/*
 * Plays the sign-in screen and the network watcher through a test engine: a test loads a scene,
 * types, presses or cuts the network, lets game time pass, then reads the active scene, the save
 * and what is shown. GoogleTest builds a new fixture for each test, so the save and the network
 * override start afresh. The order matters within a test, since a scene has to be loaded before
 * its objects can be looked up. The nickname rules are also called directly, without an engine.
 */
#include "support/online_engine.hpp"

#include "platform/device.hpp"
#include "platform/ui.hpp"
#include "services/internet_controller.hpp"
#include "services/nickname_rules.hpp"
#include "services/sign_in.hpp"

namespace ob {
namespace {

class SignInTest : public testing::Test {
 protected:
  void open(const std::string& stored = "") {
    // The name is stored before the scene loads, so the screen can find it when it starts. An
    // empty argument leaves the key unwritten instead of storing an empty name.
    if (!stored.empty()) game_.store().set_text("UserName", stored);
    game_.load("Sign_In");
    game_.frames(1);
  }
  // Types and presses Play as the player would.
  void play(const std::string& nickname) {
    game_.comp<InputField>("nick_input").type_text(nickname);
    // A failed ASSERT returns only from this helper; the calling test carries on.
    ASSERT_TRUE(game_.comp<Button>("play_button").press());
  }
  bool shown(const std::string& id) { return game_.obj(id).active_self(); }

  test::OnlineEngine game_;
};

TEST_F(SignInTest, StoredNicknameFillsTheFieldAndTheLabels) {
  open("Pilot");
  EXPECT_EQ(game_.comp<InputField>("nick_input").text, "Pilot");
  EXPECT_EQ(game_.comp<Label>("nick_label").text, "Pilot");
  EXPECT_TRUE(game_.engine().screen_never_sleeps);
  game_.load("Main Menu");
  game_.frames(1);
  EXPECT_EQ(game_.comp<Label>("nick_label").text, "Pilot");
}

TEST_F(SignInTest, WithoutAStoredNicknameTheFieldStartsEmpty) {
  open();
  EXPECT_EQ(game_.comp<InputField>("nick_input").text, "");
  EXPECT_EQ(game_.comp<Label>("nick_label").text, "");
}

TEST_F(SignInTest, InvalidNicknameLeavesTheScreenAsItWas) {
  // "ü" takes two bytes but is one UTF-16 unit, so it is as short as "a". The last two are not
  // UTF-8: "a\xc3" ends inside a two-byte character.
  const char* invalid[] = {"", "a", "ü", "a.b", "a/b", "a#b", "$ab", "a[b", "ab]", "\xff\xfe", "a\xc3"};
  open("Old");
  for (const char* nickname : invalid) {
    SCOPED_TRACE(nickname);
    play(nickname);
    // Two seconds outlast the one-second delay of a level load, so a load started by mistake would
    // show up here.
    game_.seconds(2);
    EXPECT_EQ(game_.engine().active_scene(), "Sign_In");
    EXPECT_EQ(game_.store().get_text("UserName"), "Old");
    EXPECT_TRUE(shown("form"));
    EXPECT_TRUE(shown("title"));
    EXPECT_FALSE(shown("loading_panel"));
  }
}

TEST_F(SignInTest, ValidNicknameIsStoredAndLoadsTheFirstLevelOneSecondLater) {
  open("Old");
  play("New Pilot");
  EXPECT_EQ(game_.store().get_text("UserName"), "New Pilot");
  EXPECT_FALSE(shown("form"));
  EXPECT_FALSE(shown("title"));
  EXPECT_TRUE(shown("loading_panel"));
  // 0.9 s and then 1.1 s in total bracket the one-second delay without relying on the exact frame
  // at which it ends.
  game_.seconds(0.9);
  EXPECT_EQ(game_.engine().active_scene(), "Sign_In");
  game_.seconds(0.2);
  EXPECT_EQ(game_.engine().active_scene(), "Level_1");
  EXPECT_EQ(game_.comp<Label>("nick_label").text, "New Pilot");
}

TEST_F(SignInTest, RefusedStoreWriteKeepsTheScreen) {
  open("Old");
  game_.store().set_fail_writes(true);
  play("New Pilot");
  game_.seconds(2);
  EXPECT_EQ(game_.engine().active_scene(), "Sign_In");
  EXPECT_TRUE(shown("form"));
  EXPECT_FALSE(shown("loading_panel"));
  game_.store().set_fail_writes(false);
  EXPECT_EQ(game_.store().get_text("UserName"), "Old");
  ASSERT_TRUE(game_.comp<Button>("play_button").press());  // the typed text is still there
  EXPECT_EQ(game_.store().get_text("UserName"), "New Pilot");
}

TEST(NicknameRules, CountsSixteenBitUnitsAndRefusesTreeCharacters) {
  // Two units is the least that passes, and spaces count. The overlong case is split before "b"
  // because the hex escape would otherwise take it as a further digit.
  const std::pair<const char*, bool> cases[] = {
      {"ab", true},        {"  ", true},        {"Pilot One", true}, {"\xf0\x9f\x98\x80", true},  // one emoji, two units
      {"a", false},        {"\xc3\xbc", false}, {"", false},         {"a.b", false},
      {"a#b", false},      {"a$b", false},      {"a[b", false},      {"a]b", false},
      {"a/b", false},      {"a\\b", true},      {"\xc0\xaf" "b", false},  // an overlong '/'
      {"\xed\xa0\x80x", false}};                                           // a lone surrogate
  for (const auto& [text, valid] : cases) EXPECT_EQ(valid_nickname(text), valid) << '"' << text << '"';
  std::size_t units = 0;
  EXPECT_TRUE(utf16_length("ab\xf0\x9f\x98\x80", &units));
  // One unit each for "a" and "b" and two for the emoji make 4.
  EXPECT_EQ(units, 4u);
  EXPECT_FALSE(utf16_length("\xe2\x82", &units));
  EXPECT_EQ(units, 4u) << "a text that is not UTF-8 leaves the count alone";
}

// --- Connectivity -----------------------------------------------------------

class Connectivity : public testing::Test {
 protected:
  void network(bool up) { game_.engine().reachability().set_override(up); }
  std::string scene() { return game_.engine().active_scene(); }
  test::OnlineEngine game_;
};

TEST_F(Connectivity, LosingTheNetworkLeavesEveryWatchedScene) {
  for (const char* watched : {"Level_1", "Main Menu", "Sign_In"}) {
    SCOPED_TRACE(watched);
    // The previous round left the network down, and the watcher would leave the new scene at once.
    network(true);
    game_.load(watched);
    game_.frames(30);
    EXPECT_EQ(scene(), watched);
    EXPECT_EQ(game_.comp<InternetController>("watcher").scene(), watched);
    network(false);
    game_.frames(1);
    EXPECT_EQ(scene(), "No Internet Connection");
  }
}

TEST_F(Connectivity, OfflineSceneWaitsThenReturnsToTheMainMenu) {
  network(false);
  game_.load("Level_1");
  game_.frames(1);
  ASSERT_EQ(scene(), "No Internet Connection");
  // Time alone must not end the offline scene.
  game_.frames(120);
  EXPECT_EQ(scene(), "No Internet Connection");
  network(true);
  game_.frames(1);
  EXPECT_EQ(scene(), "Main Menu");  // never back to the level that was left
  game_.frames(60);
  EXPECT_EQ(scene(), "Main Menu");
}

TEST_F(Connectivity, SceneWithoutAWatcherStays) {
  network(false);
  game_.load("Level_Error");
  game_.frames(60);
  EXPECT_EQ(scene(), "Level_Error");
}

TEST_F(Connectivity, SignInLosesNothingWhenTheNetworkGoes) {
  game_.load("Sign_In");
  game_.frames(1);
  game_.comp<InputField>("nick_input").type_text("Pilot");
  ASSERT_TRUE(game_.comp<Button>("play_button").press());
  // The network goes within the second between the press and the level load, while that load is
  // still pending.
  network(false);
  game_.frames(1);
  EXPECT_EQ(scene(), "No Internet Connection");
  EXPECT_EQ(game_.store().get_text("UserName"), "Pilot");
  game_.seconds(2);  // the level load of the left scene went with it
  EXPECT_EQ(scene(), "No Internet Connection");
}

}  // namespace
}  // namespace ob
