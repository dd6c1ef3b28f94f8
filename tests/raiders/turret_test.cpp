// Energy and paid turrets against walking and standing thieves, in real frames.
#include "support/engine_fixture.hpp"

#include "core/game_controller.hpp"
#include "core/money_controller.hpp"
#include "raiders/stand_ins.hpp"
#include "raiders/thief.hpp"
#include "raiders/thief_arena.hpp"
#include "raiders/thief_teleport.hpp"
#include "raiders/turret.hpp"
#include "raiders/turret_2.hpp"

#include <string>

namespace ob {
namespace {

// The energy turret stands at the origin, the paid one just beside it; "walker"
// crosses both on the x axis, "stander" and "raider" stand inside both.
constexpr const char* kTurretScene = R"({"objects":[
  {"id":"ground","position":[0,-0.5,0],"collider":{"shape":"box","size":[40,1,40]},"nav":{"walkable":true}},
  {"id":"energy_text","components":[{"type":"Label"}]},
  {"id":"ledger","components":[{"type":"GameController","fields":{"Energy_Text":"#energy_text/Label"}}]},
  {"id":"money","components":[{"type":"Money_Controller","fields":{"GameController":"#ledger/GameController"}}]},
  {"id":"turret_e","position":[0,0.5,0],"colliders":[{"shape":"sphere","radius":3,"trigger":true}],
   "components":[{"type":"AnimationRig","fields":{"default_state":"Idle","states":[{"name":"Idle"}]}},
     {"type":"Turret","fields":{"Flash":"#flash_e","Working_Box":"#box_e","Need_Energy":"#need_e",
      "Animator":"#turret_e/AnimationRig","GameController":"#ledger/GameController"}}]},
  {"id":"flash_e","parent":"turret_e","active":false},
  {"id":"box_e","parent":"turret_e","active":false},
  {"id":"need_e","parent":"turret_e","active":false},
  {"id":"turret_p","position":[0,0.5,1],"colliders":[{"shape":"sphere","radius":3,"trigger":true}],
   "components":[{"type":"Turret_2","fields":{"Flash":"#flash_p","Lifetime":30,"_Time_Text":"#time_text/Label",
      "Button":"#buy/Button","Button_GUI":"#fill/Image","Turret_Price":30,"Money_Controller":"#money/Money_Controller",
      "Success_Sound":"#ok_sound/AudioSource","Error_Sound":"#error_sound/AudioSource"}}]},
  {"id":"flash_p","parent":"turret_p","active":false},
  {"id":"time_text","components":[{"type":"Label","fields":{"text":"0"}}]},
  {"id":"fill","components":[{"type":"Image","fields":{"fill_amount":0}}]},
  {"id":"buy","components":[{"type":"Button","fields":{"on_click":["#turret_p/Turret_2.Buy_this_Turet"]}}]},
  {"id":"ok_sound","components":[{"type":"AudioSource"}]},
  {"id":"error_sound","components":[{"type":"AudioSource"}]},
  {"id":"far_gun","active":false,"position":[10,0.5,0],"colliders":[{"shape":"sphere","radius":3,"trigger":true}],
   "components":[{"type":"Turret_2","fields":{"_Time":10000,"Lifetime":10000}}]},
  {"id":"hold","position":[-15,0,-15]},
  {"id":"inside","position":[1,0,0]},
  {"id":"far_e","position":[14,0,0]},
  {"id":"far_w","position":[-15,0,15]},
  {"id":"body","template":true,"components":[{"type":"Destroy_sceneObject","fields":{"Destroy_Time":5}}]},
  {"id":"walker","name":"Thief","tag":"Thief","active":false,"position":[-8,0,0],
   "collider":{"shape":"sphere","radius":0.4,"center":[0,0.5,0]},
   "components":[{"type":"NavAgent","fields":{"speed":2}},
     {"type":"Thief","fields":{"Point_S":["#far_e"],"Thief_Teleport":"#spawn_walker/Thief_Teleport",
      "Thief_Dead_Template":"#body","toTeleport":"#hold","Max_Health":100}}]},
  {"id":"spawn_walker","components":[{"type":"Thief_Teleport","fields":{"Min_Time_Out":30,"Max_Time_Out":30,"Thief":"#walker"}}]},
  {"id":"stander","name":"Thief","tag":"Thief","active":false,"position":[1,0,0.5],
   "collider":{"shape":"sphere","radius":0.4,"center":[0,0.5,0]},
   "components":[{"type":"NavAgent","fields":{"speed":0}},
     {"type":"Thief","fields":{"Point_S":["#far_w"],"Thief_Teleport":"#spawn_stander/Thief_Teleport",
      "Thief_Dead_Template":"#body","toTeleport":"#hold","Max_Health":4}}]},
  {"id":"spawn_stander","components":[{"type":"Thief_Teleport","fields":{"Min_Time_Out":30,"Max_Time_Out":30,"Thief":"#stander"}}]},
  {"id":"raider","name":"Thief","active":false,"position":[1,0,-0.5],
   "collider":{"shape":"sphere","radius":0.4,"center":[0,0.5,0]},
   "components":[{"type":"NavAgent","fields":{"speed":0}},
     {"type":"Thief_Arena","fields":{"Thief_Teleport":"#spawn_raider/Thief_Teleport","Thief_Dead_Template":"#body",
      "toBase":"#far_w","toTeleport":"#hold","Min_Max_Health":3,"Max_Max_Health":3}}]},
  {"id":"spawn_raider","components":[{"type":"Thief_Teleport","fields":{"Min_Time_Out":30,"Max_Time_Out":30,"Thief":"#raider"}}]}]})";

// Tests both turrets on one level whose thieves all start inactive. A test activates a thief when
// it wants it to enter: the stander and the raider appear inside both volumes and stay, having
// speed 0, while the walker comes from x = -8 and crosses them. Locks depend on the moment of
// entry, so the order of `bring`, payment and power matters in each test.
class TurretTest : public test::EngineFixture {
 protected:
  // The store is filled before the scene loads, because ledger and money controller begin with its
  // amounts. The one frame afterwards already lets the energy turret pay for its first period, so
  // `start_level(1)` returns with 0 energy and a working turret.
  void start_level(int energy, int money = 0) {
    store().set_int("Energy0", energy);
    store().set_int("Money0", money);
    load_text(kTurretScene);
    frames(1);
  }
  Turret& energy_turret() { return comp<Turret>("turret_e"); }
  Turret_2& paid_turret() { return comp<Turret_2>("turret_p"); }
  GameController& ledger() { return comp<GameController>("ledger"); }
  Thief& thief(const std::string& id) { return comp<Thief>(id); }
  bool active(const std::string& id) { return obj(id).active_self(); }
  void bring(const std::string& id) { obj(id).set_active(true); }
  // Asks before each frame and once more after the last, so a condition met by the final frame
  // still counts. `limit` is in seconds at 60 frames each.
  template <class Done>
  bool run_until(Done done, double limit) {
    for (int f = 0; f < limit * 60; ++f) {
      if (done()) return true;
      frames(1);
    }
    return done();
  }
  size_t bodies() {
    size_t n = 0;
    for (auto& o : world().objects())
      if (!o->destroyed() && o->id.rfind("body#", 0) == 0) ++n;
    return n;
  }
};

// Payment comes at the start of a period, not its end: the single energy is gone after the first
// frame and buys 20 seconds. With nothing left at 20 the turret stops and tries again at 23.
TEST_F(TurretTest, OneEnergyPowersTwentySecondsThenItLooksEveryThree) {
  start_level(1);
  EXPECT_TRUE(energy_turret().Working);
  EXPECT_EQ(ledger().Energy, 0);
  EXPECT_EQ(store().get_int("Energy0"), 0);
  EXPECT_EQ(comp<Label>("energy_text").text, "0");
  EXPECT_TRUE(active("box_e"));
  EXPECT_FALSE(active("need_e"));
  EXPECT_FLOAT_EQ(comp<AnimationRig>("turret_e").speed, Turret::kAnimationSpeed);

  seconds(19.9);
  EXPECT_TRUE(energy_turret().Working);
  seconds(0.2);
  EXPECT_FALSE(energy_turret().Working);
  EXPECT_FALSE(active("box_e"));
  EXPECT_TRUE(active("need_e"));

  ledger().Add_Energy(2);
  // 20.1 and 2.7 make 22.8 seconds, before the look at 23; the 0.2 after that pass it, and one of
  // the 2 energy is spent.
  seconds(2.7);  // the next look is 3 s after the last
  EXPECT_FALSE(energy_turret().Working);
  seconds(0.2);
  EXPECT_TRUE(energy_turret().Working);
  EXPECT_EQ(ledger().Energy, 1);
  EXPECT_TRUE(active("box_e"));
  EXPECT_FALSE(active("need_e"));
}

// A lock is only taken when a thief enters. The stander enters while the turret is off, so the
// payment 3 seconds later starts the turret but not the fire.
TEST_F(TurretTest, NoLockWhileUnpoweredEvenWhenPowerReturnsWithTheThiefInside) {
  start_level(0);
  bring("stander");
  frames(2);
  EXPECT_FALSE(energy_turret().if_Alien);
  ledger().Add_Energy(5);
  seconds(3.1);
  EXPECT_TRUE(energy_turret().Working);
  EXPECT_FALSE(energy_turret().if_Alien);
  EXPECT_EQ(thief("stander").Health, 4.f);
  EXPECT_FALSE(active("flash_e"));
}

TEST_F(TurretTest, DepositRaidersAreLeftToThePaidTurret) {
  start_level(5);
  bring("raider");
  seconds(1);
  EXPECT_FALSE(energy_turret().if_Alien);
  EXPECT_EQ(comp<Thief_Arena>("raider").Health, 3.f);
}

// The turret and its target point at each other while the lock lasts, and both ends are cleared
// when the walker leaves. A thief that enters during the lock is passed over, even once the turret
// is free.
TEST_F(TurretTest, LocksOneThiefAtATimeUntilItLeaves) {
  start_level(5);
  bring("walker");
  ASSERT_TRUE(run_until([&] { return energy_turret().if_Alien; }, 5));
  EXPECT_EQ(energy_turret().Target, &obj("walker"));
  EXPECT_EQ(thief("walker").Turret, &obj("turret_e"));
  EXPECT_TRUE(active("flash_e"));

  bring("stander");  // enters meanwhile: ignored
  frames(2);
  EXPECT_EQ(energy_turret().Target, &obj("walker"));
  EXPECT_EQ(thief("stander").Health, 4.f);

  ASSERT_TRUE(run_until([&] { return !energy_turret().if_Alien; }, 8));
  EXPECT_GT(obj("walker").world_position().x, 2.f);  // it left the volume
  EXPECT_LT(thief("walker").Health, 100.f);
  EXPECT_FALSE(active("flash_e"));
  EXPECT_EQ(thief("walker").Turret, nullptr);
  // The thief that stayed inside is not picked up later.
  seconds(2);
  EXPECT_FALSE(energy_turret().if_Alien);
  EXPECT_EQ(thief("stander").Health, 4.f);
}

TEST_F(TurretTest, LockOutlivesThePowerThatAllowedIt) {
  start_level(1);
  thief("stander").Max_Health = 100;
  bring("stander");
  frames(1);
  ASSERT_TRUE(energy_turret().if_Alien);
  seconds(21);
  EXPECT_FALSE(energy_turret().Working);
  EXPECT_TRUE(energy_turret().if_Alien);
  // Power lasts 20 seconds and was bought before the thief came, so a loss above 20 at 1 per
  // second needs fire after the power ended.
  EXPECT_LT(thief("stander").Health, 100.f - 20.f);
}

// A thief that ends its route inside goes out of play without walking out of the volume, so the
// lock has to end without an exit on foot. One frame is allowed for that, and the next thief to
// enter must get a lock.
TEST_F(TurretTest, EscapedTargetEndsTheLockAndFreesTheTurret) {
  start_level(5);
  thief("walker").Point_S = {&obj("inside")};  // its route ends inside the volume
  bring("walker");
  ASSERT_TRUE(run_until([&] { return !active("walker"); }, 8));
  EXPECT_LT(thief("walker").Health, 100.f);  // it was shot on its way
  frames(1);
  EXPECT_FALSE(energy_turret().if_Alien);
  EXPECT_FALSE(active("flash_e"));
  EXPECT_EQ(thief("walker").Turret, nullptr);
  bring("stander");
  frames(1);
  EXPECT_TRUE(energy_turret().if_Alien);
  EXPECT_EQ(energy_turret().Target, &obj("stander"));
}

// The walker is locked, leaves, the stander is locked, and the walker then dies
// at another turret: its death must not end the lock on the stander.
TEST_F(TurretTest, ThiefDyingElsewhereDoesNotEndALockOnAnother) {
  start_level(5);
  obj("far_gun").set_active(true);
  // At speed 4 the walker spends about 1.7 seconds, and so 1.7 of its 2.5 health, in the first
  // volume. What is left, about 0.8, runs out soon after it reaches the far gun's edge near x =
  // 6.6.
  comp<NavAgent>("walker").speed = 4;
  thief("walker").Max_Health = 2.5f;
  thief("stander").Max_Health = 100;
  bring("walker");
  ASSERT_TRUE(run_until([&] { return energy_turret().if_Alien; }, 5));
  ASSERT_TRUE(run_until([&] { return !energy_turret().if_Alien; }, 5));
  ASSERT_TRUE(active("walker"));
  // Brought in only after the walker has left, so it gets the lock that the walker's death must
  // not touch.
  bring("stander");
  frames(1);
  ASSERT_EQ(energy_turret().Target, &obj("stander"));
  ASSERT_TRUE(run_until([&] { return !active("walker"); }, 5));
  EXPECT_EQ(bodies(), 1u);  // it died at the far gun
  const float health = thief("stander").Health;
  seconds(1);
  EXPECT_TRUE(energy_turret().if_Alien);
  EXPECT_EQ(energy_turret().Target, &obj("stander"));
  EXPECT_LT(thief("stander").Health, health - 0.9f);
}

// Price 30 is tried one below, exactly and one above. A refusal costs nothing, plays the error
// sound and leaves the button usable; a purchase takes the price from both controller and store
// and turns the button red and unusable.
TEST_F(TurretTest, PurchaseNeedsThePriceAndThenLocksTheButtonForItsLifetime) {
  struct Case {
    int money;
    bool bought;
  };
  for (const Case c : {Case{29, false}, Case{30, true}, Case{31, true}}) {
    SCOPED_TRACE(c.money);
    start_level(0, c.money);
    ASSERT_TRUE(comp<Button>("buy").press());
    EXPECT_EQ(comp<Money_Controller>("money").Money, c.bought ? c.money - 30 : c.money);
    EXPECT_EQ(store().get_int("Money0"), c.bought ? c.money - 30 : c.money);
    EXPECT_EQ(comp<AudioSource>("ok_sound").play_count, c.bought ? 1 : 0);
    EXPECT_EQ(comp<AudioSource>("error_sound").play_count, c.bought ? 0 : 1);
    EXPECT_EQ(comp<Button>("buy").interactable, !c.bought);
    EXPECT_EQ(comp<Button>("buy").color, c.bought ? glm::vec4(1, 0, 0, 1) : glm::vec4(1, 1, 1, 1));
    EXPECT_EQ(paid_turret()._Time, c.bought ? 30.f : 0.f);
  }
}

// The label drops the fraction, so one frame after paying 30 it reads 29. The 60 held at the start
// pays for exactly two purchases.
TEST_F(TurretTest, PaidCountdownShowsWholeSecondsAndGivesTheButtonBack) {
  start_level(0, 60);
  auto& button = comp<Button>("buy");
  const std::string& text = comp<Label>("time_text").text;
  ASSERT_TRUE(button.press());
  frames(1);
  EXPECT_EQ(text, "29");
  EXPECT_LT(comp<Image>("fill").fill_amount, 1.f);
  EXPECT_GT(comp<Image>("fill").fill_amount, 0.99f);
  EXPECT_FALSE(button.press());  // locked while paid
  EXPECT_EQ(comp<Money_Controller>("money").Money, 30);

  // With the first frame 871 are gone, about 14.52 seconds, which leaves 15.48: the label reads 15
  // and the fill is about 0.516.
  seconds(14.5);
  EXPECT_EQ(text, "15");
  EXPECT_NEAR(comp<Image>("fill").fill_amount, (30 - 871 / 60.0) / 30, 1e-3);  // 1 + 870 frames gone
  // After this 1789 frames, or 29.82 seconds, are gone; 12 more make 30.02 and end the paid time.
  seconds(15.3);
  EXPECT_EQ(button.color, glm::vec4(1, 0, 0, 1));
  seconds(0.2);
  EXPECT_EQ(text, "0");
  EXPECT_TRUE(button.interactable);
  EXPECT_EQ(button.color, glm::vec4(1, 1, 1, 1));
  EXPECT_LE(paid_turret()._Time, 0.f);

  // A purchase right after the return adds a full lifetime again.
  ASSERT_TRUE(button.press());
  // The tolerance covers the small negative rest the last frame can leave, as the lifetime is
  // added to it.
  EXPECT_NEAR(paid_turret()._Time, 30.f, 0.05f);
  EXPECT_EQ(comp<Money_Controller>("money").Money, 0);
  frames(1);
  EXPECT_EQ(text, "29");
}

// The same volume holds a thief from before the payment and one from after it, and only the second
// is shot at. The raider's 3 health last about 3 seconds.
TEST_F(TurretTest, PaidTurretShootsAnyThiefThatEntersWhilePaid) {
  start_level(0, 30);
  bring("stander");
  frames(2);
  ASSERT_TRUE(comp<Button>("buy").press());
  seconds(1);
  // Entered while unpaid: forgotten until it enters again.
  EXPECT_EQ(thief("stander").Health, 4.f);
  EXPECT_FALSE(active("flash_p"));

  bring("raider");
  frames(2);
  EXPECT_TRUE(active("flash_p"));
  EXPECT_LT(comp<Thief_Arena>("raider").Health, 3.f);
  seconds(3.1);
  EXPECT_FALSE(active("raider"));
  EXPECT_EQ(bodies(), 1u);
  frames(1);
  EXPECT_FALSE(active("flash_p"));
  EXPECT_EQ(paid_turret().Alien, nullptr);
  EXPECT_EQ(thief("stander").Health, 4.f);
}

// Unlike the energy turret, which keeps its first target, this one switches to a newcomer. When
// the newcomer leaves it has no target, although the stander is still inside.
TEST_F(TurretTest, PaidTurretFiresAtTheLatestComerUntilItLeaves) {
  start_level(0);
  paid_turret()._Time = 100;
  thief("stander").Max_Health = 100;
  bring("stander");
  seconds(1);
  EXPECT_EQ(paid_turret().Alien, &obj("stander"));
  EXPECT_LT(thief("stander").Health, 100.f);

  bring("walker");  // crosses the volume on the x axis
  ASSERT_TRUE(run_until([&] { return paid_turret().Alien == &obj("walker"); }, 5));
  // Taken after the switch; the exact comparison at the end means the stander lost nothing more
  // from here on.
  const float stander = thief("stander").Health;
  ASSERT_TRUE(run_until([&] { return paid_turret().Alien == nullptr; }, 8));
  EXPECT_GT(obj("walker").world_position().x, 2.f);
  EXPECT_LT(thief("walker").Health, 100.f);
  frames(1);
  EXPECT_FALSE(active("flash_p"));
  // The one it dropped for the newcomer is not taken up again while it stays.
  EXPECT_EQ(thief("stander").Health, stander);
}

// Each turret takes 1 health a second, so 4 health last 4 seconds under one and 2 under both. The
// checks about 0.1 seconds before and after that time pin it down, and one body shows that the
// death is handled once even with two turrets firing.
TEST_F(TurretTest, TwoTurretsKillTwiceAsFastAndTheThiefDiesOnce) {
  struct Case {
    const char* name;
    bool paid;
    double death;  // seconds of fire
  };
  for (const Case c : {Case{"energy turret", false, 4}, Case{"energy and paid turrets", true, 2}}) {
    SCOPED_TRACE(c.name);
    start_level(5);
    if (c.paid) paid_turret()._Time = 100;
    bring("stander");
    frames(1);
    ASSERT_TRUE(energy_turret().if_Alien);
    seconds(c.death - 0.1);
    EXPECT_TRUE(active("stander"));
    seconds(0.2);
    EXPECT_FALSE(active("stander"));
    EXPECT_EQ(bodies(), 1u);
    EXPECT_FALSE(energy_turret().if_Alien);  // told by the dying thief
    EXPECT_FALSE(active("flash_e"));
    EXPECT_LT(glm::distance(obj("stander").world_position(), obj("hold").world_position()), 0.3f);
    // Back once, after its pause, at its hold and out of range.
    seconds(29.8);
    EXPECT_FALSE(active("stander"));
    seconds(0.2);
    EXPECT_TRUE(active("stander"));
    EXPECT_EQ(thief("stander").Health, 4.f);
    seconds(30);
    EXPECT_TRUE(active("stander"));
  }
}

// Switched off and on again, both turrets go on with the time they had: the
// energy period runs in game time, the paid countdown stands still while off.
TEST_F(TurretTest, TurretsOutOfPlayKeepTheirPeriodAndPaidTime) {
  // Both turrets are off from second 5 to second 15. Energy was paid until second 20, and that
  // stays so; the paid turret had 25 of its 30 seconds left and has them still at 15, so it ends
  // at 40.
  start_level(2, 30);
  ASSERT_TRUE(comp<Button>("buy").press());
  seconds(5);
  obj("turret_e").set_active(false);
  obj("turret_p").set_active(false);
  seconds(10);
  obj("turret_e").set_active(true);
  obj("turret_p").set_active(true);
  frames(1);
  EXPECT_EQ(ledger().Energy, 1);  // the first period still runs: no second payment yet
  EXPECT_TRUE(energy_turret().Working);
  EXPECT_EQ(comp<Label>("time_text").text, "24");
  seconds(4.9);
  EXPECT_EQ(ledger().Energy, 1);
  seconds(0.2);
  EXPECT_EQ(ledger().Energy, 0);  // at 20 s, as if never switched off
  EXPECT_TRUE(energy_turret().Working);
  EXPECT_FALSE(comp<Button>("buy").interactable);
  // Before this about 10.1 paid seconds were used: 5 before the break and 5.1 after it. The 19.6
  // bring that to 29.7 and the last 0.3 to just past 30.
  seconds(19.6);
  EXPECT_FALSE(comp<Button>("buy").interactable);
  seconds(0.3);
  EXPECT_TRUE(comp<Button>("buy").interactable);
  EXPECT_EQ(comp<Label>("time_text").text, "0");
}

TEST_F(TurretTest, ThievesOutOfPlayTakeNoFire) {
  start_level(0);
  for (const char* id : {"stander", "raider"}) obj(id).send_message("Damage");
  // One second past the 30 second pause, so a respawn started by these messages would have brought
  // the thief back.
  seconds(31);
  EXPECT_EQ(bodies(), 0u);
  EXPECT_FALSE(active("stander"));  // no respawn was started
  EXPECT_FALSE(active("raider"));
}

}  // namespace
}  // namespace ob
