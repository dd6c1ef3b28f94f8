// Drillers turn one deposited barrel per cycle into their resource; the oil
// pump adds barrels on its own.
#include "production/machine_fixture.hpp"

#include "platform/ui.hpp"
#include "production/driller_asteroid.hpp"
#include "production/driller_crystal_s.hpp"
#include "production/driller_gold.hpp"
#include "production/oil_pump_auto.hpp"
#include "production/probes.hpp"

#include <ostream>

namespace ob {
namespace {

using ptest::refer;
using ptest::vec;

// Runs one set of checks on three driller types, then similar ones on the oil pump, all through a
// shared ledger. A driller takes a barrel when a cycle starts, banks its amount when the cycle
// ends, and on that same frame either takes the next barrel or goes idle and polls. Tests step one
// frame after buying to start the first cycle, then count whole cycles from there. The frame
// before each deadline is checked as well, which pins the payout to an exact frame. The pump
// follows the same timing but needs no barrel.
struct DrillerKind {
  const char* type;
  const char* amount_field;
  int GameController::*deposit;
};
std::ostream& operator<<(std::ostream& os, const DrillerKind& k) { return os << k.type; }

class DrillerTest : public ptest::MachineFixture, public ::testing::WithParamInterface<DrillerKind> {
 protected:
  // Drillers d0..d(n-1), each with its rig, label and spinner.
  void build(int drillers = 1, float cycle = 20, int amount = 5) {
    // All the drillers built here share one ledger, so they compete for the same barrels.
    auto doc = level();
    for (int i = 0; i < drillers; ++i) {
      const std::string id = "d" + std::to_string(i);
      doc.rig(id + "_anim");
      doc.label(id + "_rate");
      doc.add(id + "_spin", vec(0, 0, 0), "Rotate");
      machine(doc, id, GetParam().type,
              {{"Spawn_Time", cycle},
               {"Animator", refer(id + "_anim", "AnimationRig")},
               {"Spawn_Time_Text", refer(id + "_rate", "Label")},
               {GetParam().amount_field, amount},
               {"GameController", refer("ledger", "GameController")},
               {"Rotate", refer(id + "_spin", "Rotate")}});
    }
    load_doc(doc);
  }
  int mined() { return ledger().*GetParam().deposit; }
  // The spinner's Z tells the state: -350 while a cycle runs and 0 when idle.
  float spin(int i = 0) { return comp<Rotate>("d" + std::to_string(i) + "_spin").Z; }
  // The rig runs at one over the cycle length, 1/20 for 20 s, and at 0 when idle.
  float speed(int i = 0) { return comp<AnimationRig>("d" + std::to_string(i) + "_anim").speed; }
  std::string rate(int i = 0) { return comp<Label>("d" + std::to_string(i) + "_rate").text; }
};

TEST_P(DrillerTest, PaysItsBarrelAtTheStartAndItsAmountAtTheEndThenIdles) {
  build();
  ledger().D_Barrel_S = 1;
  buy("d0");
  frames(1);
  EXPECT_EQ(ledger().D_Barrel_S, 0);
  EXPECT_FLOAT_EQ(speed(), 1.f / 20);
  EXPECT_FLOAT_EQ(spin(), -350);
  // The cycle began on frame 1, so its 1200 frames end on frame 1201. This stops one frame short.
  frames(20 * 60 - 1);
  EXPECT_EQ(mined(), 0);
  // The label keeps its scene text until the first payout writes the amount and the cycle length.
  EXPECT_EQ(rate(), "scene text");
  frames(1);
  EXPECT_EQ(mined(), 5);
  EXPECT_EQ(rate(), "5 / 20");
  // No oil left: idle, spinner stopped, label kept.
  EXPECT_FLOAT_EQ(speed(), 0);
  EXPECT_FLOAT_EQ(spin(), 0);
  seconds(30);
  EXPECT_EQ(mined(), 5);
  EXPECT_EQ(ledger().D_Barrel_S, 0);
  EXPECT_EQ(rate(), "5 / 20");
}

TEST_P(DrillerTest, IdleDrillerTakesABarrelBankedMeanwhileAtItsNextThreeSecondPoll) {
  build();
  buy("d0");
  frames(1);
  EXPECT_FLOAT_EQ(spin(), 0);
  seconds(1);
  ledger().Add_Deposit_D_Barrel_S(1);
  // Polling began on frame 1 and 60 frames have passed, so the 3 s poll is 120 frames away. A
  // banked barrel doesn't wake the driller early.
  frames(2 * 60 - 1);
  EXPECT_EQ(ledger().D_Barrel_S, 1);
  frames(1);
  EXPECT_EQ(ledger().D_Barrel_S, 0);
  EXPECT_FLOAT_EQ(spin(), -350);
}

TEST_P(DrillerTest, ConsecutiveWorkingCyclesKeepSpinningAndPayOncePerCycle) {
  build(1, 10, 3);
  ledger().D_Barrel_S = 3;
  buy("d0");
  frames(1);
  for (int cycle = 1; cycle <= 3; ++cycle) {
    frames(10 * 60);
    EXPECT_EQ(mined(), 3 * cycle);
    // The first barrel went on frame 1, leaving 2, and the end of each cycle takes another while
    // there is one: 1, 0, then still 0.
    EXPECT_EQ(ledger().D_Barrel_S, std::max(0, 2 - cycle));
    // The third cycle ends with no barrel left, so the spinner is checked for a stop after the
    // loop instead.
    if (cycle < 3) {
      EXPECT_FLOAT_EQ(spin(), -350);
    }
  }
  EXPECT_FLOAT_EQ(spin(), 0);
}

TEST_P(DrillerTest, BoostCountsAtTheMomentOfPayoutAndNeverOnTheBarrel) {
  build();
  ledger().D_Barrel_S = 2;
  boost() = 10;  // runs out half way through the first cycle
  buy("d0");
  frames(1);
  EXPECT_EQ(ledger().D_Barrel_S, 1);
  frames(20 * 60 - 1);
  EXPECT_EQ(mined(), 0);
  frames(1);
  EXPECT_EQ(mined(), 5);
  // The boost has run out by now, so this shows a plain second payment; the boosted case follows
  // below.
  EXPECT_EQ(ledger().D_Barrel_S, 0);  // the second cycle's barrel, not two
  seconds(19);
  boost() = 2;  // on at the second payout
  seconds(1);
  // The first payout was a plain 5 and the second is doubled to 10, although the boost covered
  // just the end of that cycle.
  EXPECT_EQ(mined(), 15);
}

TEST_P(DrillerTest, CycleRunsOnGameTimeAtTheRaisedSpeed) {
  set_speed(1.5f);
  build();
  ledger().D_Barrel_S = 1;
  buy("d0");
  frames(1);
  frames(800 - 1);  // 20 game seconds
  EXPECT_EQ(mined(), 0);
  frames(1);
  EXPECT_EQ(mined(), 5);
  // The idle poll is 3 game seconds: 120 frames.
  ledger().D_Barrel_S = 1;
  // The driller went idle on the payout frame, before the barrel was put in, so the poll is
  // counted from that frame: 3 / 0.025 = 120 frames.
  frames(119);
  EXPECT_EQ(ledger().D_Barrel_S, 1);
  frames(1);
  EXPECT_EQ(ledger().D_Barrel_S, 0);
}

TEST_P(DrillerTest, LastBarrelGoesToTheFirstDrillerToTestAndTheDepositNeverGoesBelowZero) {
  build(3);
  for (const char* d : {"d0", "d1", "d2"}) buy(d);
  frames(1);  // all idle
  seconds(1);
  ledger().Add_Deposit_D_Barrel_S(1);
  // Steps single frames so that a deposit below zero is caught even if it lasts one frame. The 4 s
  // also cover the poll at 3 s, where all three compete for the barrel.
  for (int f = 0; f < 4 * 60; ++f) {
    frames(1);
    ASSERT_GE(ledger().D_Barrel_S, 0);
  }
  int working = 0;
  // Each comparison adds 1 for a driller at working speed. The test doesn't say which one won.
  for (int i = 0; i < 3; ++i) working += spin(i) == -350;
  EXPECT_EQ(working, 1);
  // The barrel went at 3 s, so its cycle ends at 23 s. By now 25 s have passed, and just one
  // amount has been banked.
  seconds(20);
  EXPECT_EQ(mined(), 5);
}

TEST_P(DrillerTest, SwitchedOffMidCycleItFinishesThePaidCycleWhenSwitchedOnWithoutPayingAgain) {
  build();
  // The spare barrel makes a second payment visible: the deposit would drop from 1 to 0 on
  // switching on.
  ledger().D_Barrel_S = 2;
  buy("d0");
  frames(1);
  seconds(5);
  obj("d0").set_active(false);
  seconds(60);
  EXPECT_EQ(mined(), 0);
  EXPECT_EQ(ledger().D_Barrel_S, 1);
  obj("d0").set_active(true);
  EXPECT_EQ(ledger().D_Barrel_S, 1);
  // A whole cycle is enough whether the driller resumes with 15 s left or starts its 20 s again.
  // Either way it pays out once and then takes the spare barrel.
  frames(20 * 60);
  EXPECT_EQ(mined(), 5);
  EXPECT_EQ(ledger().D_Barrel_S, 0);  // the next cycle's barrel
}

INSTANTIATE_TEST_SUITE_P(Drillers, DrillerTest,
                         ::testing::Values(
                             DrillerKind{"Driller_Asteroid", "Add_Asteroid_S", &GameController::D_Meteorite_S},
                             DrillerKind{"Driller_Crystal_S", "Add_Crystal_S", &GameController::D_Crystal_S},
                             DrillerKind{"Driller_Gold", "Add_Gold", &GameController::D_Gold_S}),
                         [](const auto& case_info) { return std::string(case_info.param.type); });

// ---- the oil pump ------------------------------------------------------------------------

class OilPumpTest : public ptest::MachineFixture {
 protected:
  // The pump has no spinner and takes no barrels, so its scene needs neither a Rotate link nor a
  // starting deposit.
  void SetUp() override {
    auto doc = level();
    doc.rig("pump_anim");
    doc.label("pump_rate");
    machine(doc, "pump", "Oil_Pump_Auto",
            {{"Spawn_Time", 15},
             {"Animator", refer("pump_anim", "AnimationRig")},
             {"Spawn_Time_Text", refer("pump_rate", "Label")},
             {"Add_Barrel_S", 2},
             {"GameController", refer("ledger", "GameController")}});
    load_doc(doc);
  }
  std::string rate() { return comp<Label>("pump_rate").text; }
};

TEST_F(OilPumpTest, AddsItsBarrelsEveryCycleAndDoublesThemUnderTheBoost) {
  buy("pump");
  frames(1);
  EXPECT_FLOAT_EQ(comp<AnimationRig>("pump_anim").speed, 1.f / 15);
  frames(15 * 60 - 1);
  EXPECT_EQ(ledger().D_Barrel_S, 0);
  EXPECT_EQ(rate(), "scene text");
  frames(1);
  EXPECT_EQ(ledger().D_Barrel_S, 2);
  EXPECT_EQ(rate(), "2 / 15");
  seconds(14);
  // Set 1 s before the second payout, the boost outlasts it by half a second. The deposit goes 2,
  // then 2 + 4 = 6, then 6 + 2 = 8.
  boost() = 1.5f;
  seconds(1);
  EXPECT_EQ(ledger().D_Barrel_S, 6);
  seconds(15);  // the boost ran out in between
  EXPECT_EQ(ledger().D_Barrel_S, 8);
}

TEST_F(OilPumpTest, CycleRunsOnGameTime) {
  set_speed(1.5f);
  buy("pump");
  frames(1);
  frames(600 - 1);  // 15 game seconds
  EXPECT_EQ(ledger().D_Barrel_S, 0);
  frames(1);
  EXPECT_EQ(ledger().D_Barrel_S, 2);
}

}  // namespace
}  // namespace ob
