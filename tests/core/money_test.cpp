// Money, income, the attack notice and the game-speed button, in running scenes.
#include "support/engine_fixture.hpp"

#include "core/money_controller.hpp"
#include "core/speed_controller.hpp"
#include "raiders/add_money.hpp"
#include "raiders/thief_arena.hpp"
#include "raiders/thief_teleport.hpp"

#include <string>

namespace ob {
namespace {

// A level's money pieces. The generator calls the thief of "spawn" into play
// after its delay; `speed` adds the game-speed button.
std::string money_scene(int level, int income, float thief_delay, bool speed) {
  // References are written "#id" for an object and "#id/Component" for one of its components, so
  // renaming an id here breaks both the links and the lookups in the tests. Tests that are not
  // about the thief pass a delay of 1000 to keep it out of their run.
  std::string s = R"({"objects":[
    {"id":"ledger","components":[{"type":"GameController","fields":{"Global_Level":)" +
                  std::to_string(level) + R"(}}]},
    {"id":"money_text","components":[{"type":"Label"}]},
    {"id":"notice","active":false},
    {"id":"money","components":[{"type":"Money_Controller","fields":{"Money_Text":"#money_text/Label",
       "GameController":"#ledger/GameController","Message_3_Attack":"#notice"}}]},
    {"id":"thief","active":false},
    {"id":"spawn","components":[{"type":"Thief_Teleport","fields":{"Thief":"#thief"}}]},
    {"id":"generator","components":[{"type":"AddMoney","fields":{"Money":)" +
                  std::to_string(income) + R"(,"Money_Controller":"#money/Money_Controller",
       "Enable_Thief_in":)" + std::to_string(thief_delay) +
                  R"(,"Thief_Teleport":"#spawn/Thief_Teleport"}}]})";
  if (speed)
    s += R"(,
    {"id":"speed_text","components":[{"type":"Label"}]},
    {"id":"speed","components":[{"type":"SpeedController","fields":{"Speed_Text":"#speed_text/Label"}}]},
    {"id":"speed_button","components":[{"type":"Button","fields":{"on_click":["#speed/SpeedController.Double_the_Time"]}}]})";
  return s + "]}";
}

class MoneyTest : public test::EngineFixture {
 protected:
  Money_Controller& money() { return comp<Money_Controller>("money"); }
  std::string money_text() { return comp<Label>("money_text").text; }
};

// The first frame pays 5, so the tenth payment comes nine seconds of game time later. At scale 1
// that is 9 * 60 = 540 frames; at 1.5 a frame is worth 1.5/60 s and it takes 360.
TEST_F(MoneyTest, IncomeArrivesAtOnceThenEverySecondOfGameTime) {
  struct Case {
    float scale;
    int frames_to_tenth;  // real 1/60 s frames after the first payment
  };
  for (const Case c : {Case{1.f, 540}, Case{1.5f, 360}}) {
    SCOPED_TRACE(c.scale);
    // Without this the second case would read back the 50 left in Money0 and show 55 after its
    // first payment.
    store().delete_all();
    // Set before the load and kept by it, as this scene has no speed control to put it back to 1.
    engine().process().time_scale = c.scale;
    load_text(money_scene(0, 5, 1000, false));
    frames(1);
    EXPECT_EQ(money_text(), "5");
    EXPECT_EQ(store().get_int("Money0"), 5);
    // One frame short of the tenth payment: nine of them make 45, and the next frame must bring
    // the 50.
    frames(c.frames_to_tenth - 1);
    EXPECT_EQ(money().Money, 45);
    frames(1);
    EXPECT_EQ(money().Money, 50);
    EXPECT_EQ(money_text(), "50");
    EXPECT_EQ(store().get_int("Money0"), 50);
  }
  engine().process().time_scale = 1.f;
}

TEST_F(MoneyTest, OneSecondAfterTheFirstPaymentTheLabelShowsTheSecond) {
  load_text(money_scene(0, 5, 1000, false));
  frames(1);
  EXPECT_EQ(money_text(), "5");
  seconds(0.9);
  EXPECT_EQ(money_text(), "5");
  seconds(0.1);
  EXPECT_EQ(money_text(), "10");
}

TEST_F(MoneyTest, GeneratorCallsItsThiefIntoPlayAfterItsDelay) {
  load_text(money_scene(0, 1, 4.5f, false));
  frames(1);
  seconds(4.4);
  EXPECT_FALSE(obj("thief").active_self());
  seconds(0.2);
  EXPECT_TRUE(obj("thief").active_self());
}

// The store key takes its number from Global_Level: 0 in the scene loaded as Level_1 gives Money0,
// 1 gives Money1. Two payments of 7 less 4 leave 10, which has to survive a visit to the other
// level.
TEST_F(MoneyTest, MoneyIsKeptPerLevelAndReadBackWhenTheLevelStarts) {
  load_text(money_scene(0, 7, 1000, false), "Level_1");
  frames(1);
  seconds(1);
  EXPECT_EQ(money().Money, 14);
  money().Remove_Money(4);
  EXPECT_EQ(money_text(), "10");
  EXPECT_EQ(store().get_int("Money0"), 10);

  // Income 0 keeps the generator from changing the balance, so the 0 here and the 10 below come
  // from the store.
  load_text(money_scene(1, 0, 1000, false), "Level_2");
  frames(1);
  EXPECT_EQ(money().Money, 0);
  EXPECT_EQ(money_text(), "0");
  EXPECT_EQ(store().get_int("Money1"), 0);
  EXPECT_EQ(store().get_int("Money0"), 10);

  load_text(money_scene(0, 0, 1000, false), "Level_1");
  frames(1);
  EXPECT_EQ(money().Money, 10);
  EXPECT_EQ(money_text(), "10");
}

// The label's x2 stands for a scale of 1.5, so the text cannot be used to work out the scale.
TEST_F(MoneyTest, SpeedButtonTogglesBetweenNormalAndOneAndAHalf) {
  load_text(money_scene(0, 0, 1000, true));
  frames(1);
  auto& button = comp<Button>("speed_button");
  const std::string& label = comp<Label>("speed_text").text;
  EXPECT_EQ(label, "SPEED x1");
  ASSERT_TRUE(button.press());
  EXPECT_EQ(engine().process().time_scale, 1.5f);
  EXPECT_EQ(label, "SPEED x2");
  frames(1);
  EXPECT_FLOAT_EQ(world().time().delta, 1.5f / 60.f);
  ASSERT_TRUE(button.press());
  EXPECT_EQ(engine().process().time_scale, 1.f);
  EXPECT_EQ(label, "SPEED x1");
}

TEST_F(MoneyTest, LevelSpeedControlResetsTheScaleLeftByTheLastScene) {
  engine().process().time_scale = 1.5f;
  load_text(money_scene(0, 0, 1000, true));
  EXPECT_EQ(engine().process().time_scale, 1.5f);  // until the control starts
  frames(1);
  EXPECT_EQ(engine().process().time_scale, 1.f);
  EXPECT_EQ(comp<Label>("speed_text").text, "SPEED x1");
  // A scene without one leaves the scale alone.
  engine().process().time_scale = 1.5f;
  load_text(money_scene(0, 0, 1000, false));
  frames(1);
  EXPECT_EQ(engine().process().time_scale, 1.5f);
  engine().process().time_scale = 1.f;
}

// Three raiders called in by their spawners at 0, 10 and 31 seconds.
class AttackNoticeTest : public test::EngineFixture {
 protected:
  // Nothing links a raider to the notice directly: it refers to the Money_Controller, whose
  // Message_3_Attack is the notice. The raiders stand at x = -10, 0 and 10 and wait inactive until
  // a test sends them through their spawners.
  void SetUp() override {
    std::string s = R"({"objects":[
      {"id":"ground","position":[0,-0.5,0],"collider":{"shape":"box","size":[40,1,40]},"nav":{"walkable":true}},
      {"id":"ledger","components":[{"type":"GameController"}]},
      {"id":"notice","active":false},
      {"id":"money","components":[{"type":"Money_Controller","fields":{"GameController":"#ledger/GameController",
         "Message_3_Attack":"#notice"}}]},
      {"id":"base","position":[0,0,0]})";
    for (int i = 0; i < 3; ++i) {
      const std::string n = std::to_string(i);
      s += R"(,
      {"id":"raider)" + n + R"(","name":"Thief","active":false,"position":[)" + std::to_string(-10 + 10 * i) +
           R"(,0,10],"collider":{"shape":"sphere","radius":0.4},"components":[{"type":"NavAgent"},
         {"type":"Thief_Arena","fields":{"toBase":"#base","Money_Controller":"#money/Money_Controller",
          "GameController":"#ledger/GameController","Thief_Crystal_S":true}}]},
      {"id":"spawn)" + n + R"(","components":[{"type":"Thief_Teleport","fields":{"Thief":"#raider)" + n + R"("}}]})";
    }
    load_text(s + "]}");
    frames(1);
  }
  bool shown() { return obj("notice").active_self(); }
  // Hiding it by hand makes the next `shown()` proof of a new notice and not of the old one still
  // up.
  void hide() { obj("notice").set_active(false); }
};

// Raider 1 comes 10 s after the first notice, inside its rest of 30 s, and raises none; raider 2
// comes at 31 s and does.
TEST_F(AttackNoticeTest, ShownAtMostOnceEveryThirtySeconds) {
  const float delays[] = {0, 10, 31};
  for (int i = 0; i < 3; ++i) comp<Thief_Teleport>("spawn" + std::to_string(i)).Send_Enable_Thief(delays[i]);
  frames(1);
  EXPECT_TRUE(obj("raider0").active_self());
  EXPECT_TRUE(shown());
  hide();  // the notice hides itself in the level; the counter never does
  seconds(10.1);
  EXPECT_TRUE(obj("raider1").active_self());
  EXPECT_FALSE(shown());
  // Now at about 30.6 s: the rest is over, but that alone must not show the notice before a raider
  // comes.
  seconds(20.5);
  EXPECT_FALSE(obj("raider2").active_self());
  EXPECT_FALSE(shown());
  seconds(0.6);
  EXPECT_TRUE(obj("raider2").active_self());
  EXPECT_TRUE(shown());
}

// The counter is off from about 5 s to 10 s. If switching it back on cleared the rest, raider 1 at
// 20 s would raise the notice; if the rest stood still meanwhile, only 26 s would have counted at
// raider 2 and the notice would stay hidden.
TEST_F(AttackNoticeTest, RestOutlastsTheCounterBeingSwitchedOff) {
  const float delays[] = {0, 20, 31};
  for (int i = 0; i < 3; ++i) comp<Thief_Teleport>("spawn" + std::to_string(i)).Send_Enable_Thief(delays[i]);
  frames(1);
  ASSERT_TRUE(shown());
  hide();
  seconds(5);
  obj("money").set_active(false);
  seconds(5);
  obj("money").set_active(true);
  seconds(10.1);
  EXPECT_TRUE(obj("raider1").active_self());
  EXPECT_FALSE(shown());  // still resting
  seconds(11);
  EXPECT_TRUE(obj("raider2").active_self());
  EXPECT_TRUE(shown());
}

}  // namespace
}  // namespace ob
