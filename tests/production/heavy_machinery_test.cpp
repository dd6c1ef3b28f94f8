// Rock spawners pay oil per cycle and bring one rock of their pool back into
// play at its end; with every rock in play they wait without paying.
#include "production/machine_fixture.hpp"

#include "avatar/asteroid.hpp"
#include "avatar/crystal.hpp"
#include "avatar/gold.hpp"
#include "platform/ui.hpp"
#include "production/heavy_machinery.hpp"
#include "production/heavy_machinery_cry.hpp"
#include "production/heavy_machinery_gold.hpp"

#include <ostream>

namespace ob {
namespace {

using ptest::refer;
using ptest::vec;

// Runs one set of tests over three spawner types that differ in their component, rock class and
// label prefix. The build step lays out rocks and an inactive machine, and buying the machine
// activates it. From then on a test moves frames or seconds forward and compares deposits,
// displays and rocks in play. At normal speed 60 frames make a second, which lets a test pin the
// end of a cycle to a single frame.
struct SpawnerKind {
  const char* type;
  const char* rock;  // the pickup class of its rocks
  const char* prefix;
};
std::ostream& operator<<(std::ostream& os, const SpawnerKind& k) { return os << k.type; }

class HeavyMachineryTest : public ptest::MachineFixture, public ::testing::WithParamInterface<SpawnerKind> {
 protected:
  // A machine costing 3 barrels per 30-second cycle, with `in_play` rocks on the
  // ground and `pooled` rocks out of play.
  void build(int in_play, int pooled) {
    auto doc = level();
    const SpawnerKind& k = GetParam();
    doc.rig("hm_anim");
    doc.label("hm_rate");
    doc.label("hm_need_text");
    doc.display("hm_working", false);
    doc.display("hm_need", false);
    ptest::Json pool = ptest::Json::array();
    for (int i = 0; i < in_play + pooled; ++i) {
      const std::string id = "r" + std::to_string(i);
      // The entry keyed by the machine's type links the rock to its spawner. The tests rely on the
      // way back: a rock switched off later turns up in the pool.
      auto& r = doc.add(id, vec(2.f * i, 0.5f, 6), k.rock,
                        {{"GameController", refer("ledger", "GameController")}, {k.type, refer("hm", k.type)}});
      r["colliders"] = {{{"shape", "box"}, {"size", vec(0.5f, 0.5f, 0.5f)}},
                        {{"shape", "sphere"}, {"radius", 0.6f}, {"trigger", true}}};
      // Rocks in play take the lowest numbers, so build(2, 0) gives r0 and r1 on the ground, while
      // build(0, 2) gives the same ids inactive and listed in the pool.
      if (i >= in_play) {
        r["active"] = false;
        pool.push_back(refer(id));
      }
    }
    machine(doc, "hm", k.type,
            {{"Spawn_Time_Text", refer("hm_rate", "Label")},
             {"Animator", refer("hm_anim", "AnimationRig")},
             {"Spawn_Time", 30},
             {"GameController", refer("ledger", "GameController")},
             {"Oil_Nedded", 3},
             {"Need_Oil_Text", refer("hm_need_text", "Label")},
             {"Working_Box", refer("hm_working")},
             {"Need_Oil", refer("hm_need")},
             {"Rock_S", pool}});
    load_doc(doc);
  }
  // Returns the machine's own list, so sizes read through it are current. The static_cast checks
  // nothing; the type name compared before it must match the component that was looked up.
  std::vector<GameObject*>& pool() {
    Component* c = obj("hm").get(std::string_view(GetParam().type));
    if (std::string(GetParam().type) == "HeavyMachinery") return static_cast<HeavyMachinery*>(c)->Rock_S;
    if (std::string(GetParam().type) == "HeavyMachineryCry") return static_cast<HeavyMachineryCry*>(c)->Rock_S;
    return static_cast<HeavyMachineryGold*>(c)->Rock_S;
  }
  int rocks_in_play() {
    int n = 0;
    for (auto& o : world().objects())
      if (o->id.starts_with("r") && o->get(std::string_view(GetParam().rock)) && o->active_self()) ++n;
    return n;
  }
  float speed() { return comp<AnimationRig>("hm_anim").speed; }
  // Both displays are tested because the scene starts with both off, a state in which neither this
  // nor shows_need_oil holds.
  bool shows_working() { return obj("hm_working").active_self() && !obj("hm_need").active_self(); }
  bool shows_need_oil() { return !obj("hm_working").active_self() && obj("hm_need").active_self(); }
};

TEST_P(HeavyMachineryTest, DepositEqualToTheCostRunsACycleThatBringsOneRockBack) {
  build(0, 2);
  ledger().D_Barrel_S = 3;
  buy("hm");
  frames(1);
  EXPECT_EQ(ledger().D_Barrel_S, 0);
  // At 1/30 the animation plays through once in a 30-second cycle.
  EXPECT_FLOAT_EQ(speed(), 1.f / 30);
  EXPECT_EQ(comp<Label>("hm_rate").text, std::string(GetParam().prefix) + "30");
  EXPECT_TRUE(shows_working());
  // The cycle starts in the frame that paid, so the rock is due 1800 frames later: not after 1799,
  // but on the next one.
  frames(30 * 60 - 1);
  EXPECT_EQ(rocks_in_play(), 0);
  frames(1);
  EXPECT_EQ(rocks_in_play(), 1);
  EXPECT_EQ(pool().size(), 1u);
  // Out of oil now: need-oil display with the cost, nothing taken.
  EXPECT_TRUE(shows_need_oil());
  EXPECT_EQ(comp<Label>("hm_need_text").text, "3");
  EXPECT_FLOAT_EQ(speed(), 0);
}

TEST_P(HeavyMachineryTest, OneBarrelShortPollsEveryThreeSecondsAndStartsWhenTheDepositSuffices) {
  build(0, 1);
  // One below the cost of 3.
  ledger().D_Barrel_S = 2;
  buy("hm");
  frames(1);
  EXPECT_TRUE(shows_need_oil());
  EXPECT_EQ(comp<Label>("hm_need_text").text, "3");
  seconds(7);
  EXPECT_EQ(ledger().D_Barrel_S, 2);
  ledger().Add_Deposit_D_Barrel_S(1);  // polls at 0, 3, 6, 9 s
  // The first poll was in the frame after buying and 7 seconds have passed, so the poll at 9
  // seconds is 120 frames away. The barrels must stay untouched for 119 of them.
  frames(2 * 60 - 1);
  EXPECT_EQ(ledger().D_Barrel_S, 3);
  frames(1);
  EXPECT_EQ(ledger().D_Barrel_S, 0);
  EXPECT_TRUE(shows_working());
}

TEST_P(HeavyMachineryTest, WithEveryRockInPlayItNeverPaysNotEvenOnItsFirstCycle) {
  build(2, 0);
  ledger().D_Barrel_S = 100;
  buy("hm");
  frames(1);
  seconds(60);
  EXPECT_EQ(ledger().D_Barrel_S, 100);
  EXPECT_FLOAT_EQ(speed(), 0);
  // The label is written when a cycle is paid, so the scene's own text shows that none was.
  EXPECT_EQ(comp<Label>("hm_rate").text, "scene text");
  EXPECT_FALSE(obj("hm_working").active_self());  // displays as the scene left them
  EXPECT_FALSE(obj("hm_need").active_self());
  // A rock taken starts a paid cycle at the next 2-second check.
  obj("r1").set_active(false);
  // The 60 seconds before were a whole number of 2-second checks, so the next check falls exactly
  // at the end of this wait.
  seconds(2);
  EXPECT_EQ(ledger().D_Barrel_S, 97);
  EXPECT_TRUE(shows_working());
  seconds(30);
  EXPECT_TRUE(obj("r1").active_self());
  EXPECT_TRUE(pool().empty());
  // The pool is empty again, so another 30 seconds cost nothing and the deposit stays at 100 - 3.
  seconds(30);
  EXPECT_EQ(ledger().D_Barrel_S, 97);
}

TEST_P(HeavyMachineryTest, RockSpawnedIsDrawnFromThePoolAsItStandsAtTheEndOfTheCycle) {
  build(2, 0);
  ledger().D_Barrel_S = 100;
  buy("hm");
  frames(1);
  obj("r0").set_active(false);
  seconds(2);  // cycle paid with r0 in the pool
  // Taken after the payment, so two rocks are pooled when the cycle ends. Either may be drawn,
  // which is why the test counts rocks instead of naming one.
  obj("r1").set_active(false);
  seconds(30);
  EXPECT_EQ(rocks_in_play(), 1);
  EXPECT_EQ(pool().size(), 1u);
  seconds(30);  // the next cycle follows at once: a rock is still out
  EXPECT_EQ(rocks_in_play(), 2);
  // Two cycles at 3 barrels each. The second emptied the pool, so no third was paid.
  EXPECT_EQ(ledger().D_Barrel_S, 94);
}

TEST_P(HeavyMachineryTest, CyclesRunOnGameTimeAndTheBoostPlaysNoPart) {
  set_speed(1.5f);
  // Far longer than the 30 game seconds that follow, so the boost is active throughout.
  boost() = 1000;
  build(0, 2);
  ledger().D_Barrel_S = 6;
  buy("hm");
  frames(1);
  EXPECT_EQ(ledger().D_Barrel_S, 3);  // the cost is never doubled
  // 30 s x 60 frames / 1.5 = 1200 frames.
  frames(1200 - 1);  // 30 game seconds
  EXPECT_EQ(rocks_in_play(), 0);
  frames(1);
  EXPECT_EQ(rocks_in_play(), 1);
  // The frame that ends the first cycle also pays for the second, since a rock is still pooled.
  EXPECT_EQ(ledger().D_Barrel_S, 0);
}

TEST_P(HeavyMachineryTest, SwitchedOffMidCycleItFinishesThePaidCycleWhenSwitchedOn) {
  build(0, 2);
  ledger().D_Barrel_S = 3;
  buy("hm");
  frames(1);
  seconds(10);
  obj("hm").set_active(false);
  seconds(60);
  EXPECT_EQ(rocks_in_play(), 0);
  obj("hm").set_active(true);
  // A full cycle's length, enough whether the wait resumes or starts over. With no barrels left,
  // the rock can only come from the cycle paid before the switch-off.
  frames(30 * 60);
  EXPECT_EQ(rocks_in_play(), 1);
  EXPECT_EQ(ledger().D_Barrel_S, 0);
  EXPECT_TRUE(shows_need_oil());
}

// The last argument names each instance after its type, which works because the type names contain
// only letters.
INSTANTIATE_TEST_SUITE_P(Spawners, HeavyMachineryTest,
                         ::testing::Values(SpawnerKind{"HeavyMachinery", "Asteroid", "2 / "},
                                           SpawnerKind{"HeavyMachineryCry", "Crystal", "1 / "},
                                           SpawnerKind{"HeavyMachineryGold", "Gold", "1 / "}),
                         [](const auto& case_info) { return std::string(case_info.param.type); });

}  // namespace
}  // namespace ob
