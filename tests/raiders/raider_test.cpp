// The deposit raider: to the base, a fifth of one deposit, away and back again.
#include "support/engine_fixture.hpp"

#include "core/game_controller.hpp"
#include "core/money_controller.hpp"
#include "raiders/stand_ins.hpp"
#include "raiders/thief_arena.hpp"
#include "raiders/thief_teleport.hpp"

#include <string>

namespace ob {
namespace {

// The three stops form two straight legs of about 14 units, hold (10,10) to base (0,0) and base to
// exit (10,-10), roughly 7 seconds each at speed 2. The gun's sphere, centred on the second leg
// with radius 4, stays clear of the first, whose nearest point is about 7 away. The base and exit
// spheres carry the step names the raider answers to, and equal pause bounds fix its return at 25
// seconds.
constexpr const char* kRaidScene = R"({"objects":[
  {"id":"ground","position":[0,-0.5,0],"collider":{"shape":"box","size":[40,1,40]},"nav":{"walkable":true}},
  {"id":"d_crystal_text","components":[{"type":"Label"}]},
  {"id":"ledger","components":[{"type":"GameController","fields":{"D_Crystal_S_Text":"#d_crystal_text/Label"}}]},
  {"id":"notice","active":false},
  {"id":"money","components":[{"type":"Money_Controller","fields":{"GameController":"#ledger/GameController",
     "Message_3_Attack":"#notice"}}]},
  {"id":"base","position":[0,0,0],"colliders":[{"shape":"sphere","radius":1,"trigger":true}],
   "components":[{"type":"Modul_Sphere","fields":{"Message":"Step_2"}}]},
  {"id":"exit","position":[10,0,-10],"colliders":[{"shape":"sphere","radius":1,"trigger":true}],
   "components":[{"type":"Modul_Sphere","fields":{"Message":"Step_3"}}]},
  {"id":"hold","position":[10,0,10]},
  {"id":"body","template":true,"components":[{"type":"Destroy_sceneObject","fields":{"Destroy_Time":5}}]},
  {"id":"raider","name":"Thief","active":false,"position":[10,0,10],
   "collider":{"shape":"sphere","radius":0.4,"center":[0,0.5,0]},
   "components":[{"type":"NavAgent","fields":{"speed":2}},{"type":"AudioSource"},
     {"type":"Thief_Arena","fields":{"Drop":"#loot","Thief_Teleport":"#spawn/Thief_Teleport",
      "Thief_Dead_Template":"#body","toBase":"#base","toTeleport":"#hold","Step_2_Pos":"#exit",
      "Collect_Sound":"#raider/AudioSource","GameController":"#ledger/GameController",
      "Money_Controller":"#money/Money_Controller","Min_Max_Health":2,"Max_Max_Health":4}}]},
  {"id":"loot","parent":"raider","active":false},
  {"id":"spawn","components":[{"type":"Thief_Teleport","fields":{"Min_Time_Out":25,"Max_Time_Out":25,"Thief":"#raider"}}]},
  {"id":"gun","active":false,"position":[5,0,-5],"colliders":[{"shape":"sphere","radius":4,"trigger":true}],
   "components":[{"type":"Turret_2","fields":{"_Time":10000,"Lifetime":10000}}]}]})";

struct Flags {
  bool barrel = false, crystal = false, gold = false, asteroid = false;
};

class RaiderTest : public test::EngineFixture {
 protected:
  // Gives the four deposits the same amount, so the robbed one shows as the one that differs. The
  // store is filled before the scene loads, because the ledger takes its amounts from there, and
  // the flags are set while the raider is still inactive.
  void start_level(int deposit, Flags f) {
    for (const char* k : {"D_Barrel_S0", "D_Crystal_S0", "D_Gold_S0", "D_Meteorite_S0"}) store().set_int(k, deposit);
    load_text(kRaidScene);
    frames(1);
    auto& r = raider();
    r.Thief_Barrell_S = f.barrel;
    r.Thief_Crystal_S = f.crystal;
    r.Thief_Gold = f.gold;
    r.Thief_Asteroid_S = f.asteroid;
  }
  Thief_Arena& raider() { return comp<Thief_Arena>("raider"); }
  GameController& ledger() { return comp<GameController>("ledger"); }
  bool active(const std::string& id) { return obj(id).active_self(); }
  // Runs the raid until the raider leaves play; tells whether it carried loot on the way.
  bool run_raid(double limit) {
    bool carried = false;
    // The cap, at 60 frames to a second, keeps a stuck raider from hanging the test; the raider is
    // then still active. Loot is looked at before each frame and remembered, since it is hidden
    // again by the time the raider has left.
    for (int f = 0; f < limit * 60 && active("raider"); ++f) {
      carried = carried || active("loot");
      frames(1);
    }
    return carried;
  }
  // Spawned copies get ids that begin with `body#`, so the template, plain `body`, is not counted,
  // nor are bodies already destroyed.
  size_t bodies() {
    size_t n = 0;
    for (auto& o : world().objects())
      if (!o->destroyed() && o->id.rfind("body#", 0) == 0) ++n;
    return n;
  }
};

// Each case loads the level afresh, runs one whole raid and expects the loss to be the deposit
// divided by 5 in whole numbers: 99 gives 19, and 4 gives 0. A loss of 0 still has to end at the
// way out, but without loot or sound.
TEST_F(RaiderTest, StealsAFifthOfTheFirstFlaggedDepositRoundedDown) {
  struct Case {
    const char* name;
    Flags flags;
    int deposit;
    const char* robbed;  // store key of the deposit it steals from
    int loss;
  };
  const Case cases[] = {
      {"empty", {.crystal = true}, 0, "D_Crystal_S0", 0},
      {"four is left alone", {.crystal = true}, 4, "D_Crystal_S0", 0},
      {"five loses one", {.crystal = true}, 5, "D_Crystal_S0", 1},
      {"ninety-nine", {.crystal = true}, 99, "D_Crystal_S0", 19},
      {"a thousand", {.crystal = true}, 1000, "D_Crystal_S0", 200},
      {"barrels before gold", {.barrel = true, .gold = true}, 50, "D_Barrel_S0", 10},
      {"gold before rocks", {.gold = true, .asteroid = true}, 50, "D_Gold_S0", 10},
      {"rocks", {.asteroid = true}, 50, "D_Meteorite_S0", 10},
      {"barrels first of all four", {true, true, true, true}, 50, "D_Barrel_S0", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_level(c.deposit, c.flags);
    comp<Thief_Teleport>("spawn").Enable_Thief();
    const bool carried = run_raid(30);
    ASSERT_FALSE(active("raider")) << "never reached the way out";
    // The other three must keep their full amount, so a raid on the wrong deposit or on two fails
    // here.
    for (const char* k : {"D_Barrel_S0", "D_Crystal_S0", "D_Gold_S0", "D_Meteorite_S0"})
      EXPECT_EQ(store().get_int(k), std::string(k) == c.robbed ? c.deposit - c.loss : c.deposit) << k;
    const int after = std::string(c.robbed) == "D_Barrel_S0"    ? ledger().D_Barrel_S
                      : std::string(c.robbed) == "D_Crystal_S0" ? ledger().D_Crystal_S
                      : std::string(c.robbed) == "D_Gold_S0"    ? ledger().D_Gold_S
                                                                : ledger().D_Meteorite_S;
    EXPECT_EQ(after, c.deposit - c.loss);
    if (std::string(c.robbed) == "D_Crystal_S0") {
      EXPECT_EQ(comp<Label>("d_crystal_text").text, std::to_string(c.deposit - c.loss));
    }
    EXPECT_EQ(carried, c.loss > 0);
    EXPECT_EQ(comp<AudioSource>("raider").play_count, c.loss > 0 ? 1 : 0);
    EXPECT_FALSE(active("loot"));
    EXPECT_LT(glm::distance(obj("raider").world_position(), obj("hold").world_position()), 0.3f);
  }
}

TEST_F(RaiderTest, WithNothingToStealItStaysAtTheBase) {
  start_level(100, {});
  comp<Thief_Teleport>("spawn").Enable_Thief();
  // Twice the time of a full trip, so a raider that went on without loot would have left by then.
  seconds(30);
  EXPECT_TRUE(active("raider"));
  EXPECT_LT(glm::distance(obj("raider").world_position(), obj("base").world_position()), 1.5f);
  EXPECT_EQ(ledger().D_Barrel_S + ledger().D_Crystal_S + ledger().D_Gold_S + ledger().D_Meteorite_S, 400);
}

TEST_F(RaiderTest, AsksForTheAttackNoticeAtItsFirstRaidOnly) {
  start_level(100, {.gold = true});
  comp<Thief_Teleport>("spawn").Enable_Thief();
  EXPECT_TRUE(active("notice"));
  // Hidden by hand so that a second request would show as the notice coming back.
  obj("notice").set_active(false);
  EXPECT_TRUE(run_raid(30));
  ASSERT_FALSE(active("raider"));
  seconds(26);  // the second raid begins more than 30 s after the first
  ASSERT_TRUE(active("raider"));
  // The controller's own rest is over, so the notice stays hidden because the raider did not ask
  // and not because it was held back.
  EXPECT_FALSE(comp<Money_Controller>("money").notice_resting());
  EXPECT_FALSE(active("notice"));
  EXPECT_EQ(ledger().D_Gold_S, 80);
  run_raid(30);
  EXPECT_EQ(ledger().D_Gold_S, 64);  // a fifth of what is left
  EXPECT_FALSE(active("notice"));
}

TEST_F(RaiderTest, KilledOnItsWayOutItKeepsTheLootLeavesABodyAndReturns) {
  start_level(100, {.crystal = true});
  // Set before the raider is activated, because it draws its health on appearing. At 1 health lost
  // per second it dies within about 2 seconds, while its path through the gun's sphere takes about
  // 4.
  raider().Min_Max_Health = 1;
  raider().Max_Max_Health = 2;
  obj("gun").set_active(true);
  comp<Thief_Teleport>("spawn").Enable_Thief();
  EXPECT_GE(raider().Health, 1.f);
  EXPECT_LE(raider().Health, 2.f);
  EXPECT_TRUE(run_raid(30));
  EXPECT_FALSE(active("raider"));
  EXPECT_EQ(ledger().D_Crystal_S, 80);  // not given back
  EXPECT_EQ(bodies(), 1u);
  EXPECT_FALSE(active("loot"));
  EXPECT_LT(glm::distance(obj("raider").world_position(), obj("hold").world_position()), 0.3f);
  // Just short of the 25 second pause, then just past it; the body is long gone after its 5
  // seconds.
  seconds(24.9);
  EXPECT_FALSE(active("raider"));
  EXPECT_EQ(bodies(), 0u);
  seconds(0.2);
  EXPECT_TRUE(active("raider"));
  EXPECT_GE(raider().Health, 1.f);
  EXPECT_LE(raider().Health, 2.f);
}

TEST_F(RaiderTest, StepsReachedByNameDoNothingOutOfPlay) {
  start_level(100, {.crystal = true});
  obj("raider").send_message("Step_2");
  obj("raider").send_message("Step_3");
  obj("raider").send_message("Damage");
  // Longer than the 25 second pause, so a respawn started by one of these messages would show.
  seconds(30);
  EXPECT_EQ(ledger().D_Crystal_S, 100);
  EXPECT_FALSE(active("raider"));  // no respawn pause was started
  EXPECT_EQ(bodies(), 0u);
}

}  // namespace
}  // namespace ob
