// Power stations burn a barrel for 2 energy per cycle; solar batteries yield 1.
#include "production/machine_fixture.hpp"

#include "platform/ui.hpp"
#include "production/power_station.hpp"
#include "production/solar_battery.hpp"

namespace ob {
namespace {

using ptest::refer;

// Compares two energy sources on one ledger: a station that must take a barrel before each cycle
// and a battery that needs none. Both are in the scene of every test, but a test buys just those
// it needs, so the shared Energy total can be traced to its source. After buying, one frame starts
// the cycles and the rest is counted in whole cycles.
class EnergyTest : public ptest::MachineFixture {
 protected:
  void SetUp() override {
    auto doc = level();
    doc.rig("station_anim");
    machine(doc, "station", "Power_Station",
            {{"Animator", refer("station_anim", "AnimationRig")},
             {"Spawn_Time", 10},
             {"GameController", refer("ledger", "GameController")}});
    doc.rig("battery_anim");
    doc.label("battery_rate");
    machine(doc, "battery", "SolarBattery",
            {{"Animator", refer("battery_anim", "AnimationRig")},
             {"Spawn_Time", 30},
             {"Spawn_Time_Text", refer("battery_rate", "Label")},
             {"GameController", refer("ledger", "GameController")}});
    load_doc(doc);
  }
  float station_speed() { return comp<AnimationRig>("station_anim").speed; }
};

TEST_F(EnergyTest, StationBurnsItsOnlyBarrelPaysTwoEnergyThenWaitsForOil) {
  ledger().D_Barrel_S = 1;
  buy("station");
  frames(1);
  EXPECT_EQ(ledger().D_Barrel_S, 0);
  // The rig speed is one over the 10 s cycle, and 0 means that the station is waiting for oil.
  EXPECT_FLOAT_EQ(station_speed(), 0.1f);
  frames(10 * 60 - 1);
  EXPECT_EQ(ledger().Energy, 0);
  frames(1);
  EXPECT_EQ(ledger().Energy, 2);
  EXPECT_FLOAT_EQ(station_speed(), 0);
  // Out of oil: polls every 2 seconds, taking nothing.
  seconds(5);
  EXPECT_EQ(ledger().D_Barrel_S, 0);
  EXPECT_EQ(ledger().Energy, 2);
  ledger().Add_Deposit_D_Barrel_S(1);  // 5 s after the last poll began: polled at 6 s
  // The last second before the 6 s poll: 59 frames leave the barrel alone and the 60th takes it.
  frames(59);
  EXPECT_EQ(ledger().D_Barrel_S, 1);
  frames(1);
  EXPECT_EQ(ledger().D_Barrel_S, 0);
  EXPECT_FLOAT_EQ(station_speed(), 0.1f);
}

TEST_F(EnergyTest, StationPayoutIsDoubledWhenTheBoostRunsAtItsEnd) {
  ledger().D_Barrel_S = 2;
  buy("station");
  frames(1);
  seconds(9);
  // Lasts from 9 s to 10.5 s, so it covers the payout at 10 s and has ended before the one at 20
  // s. Energy goes 0, 4, 6.
  boost() = 1.5f;
  seconds(1);
  EXPECT_EQ(ledger().Energy, 4);
  EXPECT_EQ(ledger().D_Barrel_S, 0);  // one barrel per cycle, boost or not
  seconds(10);
  EXPECT_EQ(ledger().Energy, 6);
}

TEST_F(EnergyTest, BatteryLabelIsRightFromItsFirstFrameAndItYieldsTwoPerMinute) {
  buy("battery");
  frames(1);
  // Unlike a label that waits for a payout, this one is written as soon as the first cycle starts.
  EXPECT_EQ(comp<Label>("battery_rate").text, "1 / 30");
  EXPECT_FLOAT_EQ(comp<AnimationRig>("battery_anim").speed, 1.f / 30);
  frames(30 * 60 - 1);
  EXPECT_EQ(ledger().Energy, 0);
  frames(1);
  EXPECT_EQ(ledger().Energy, 1);
  seconds(30);
  EXPECT_EQ(ledger().Energy, 2);
  // Set at 60 s, it ends at 91 s. The payout at 90 s gives 2 and the one at 120 s gives 1, so
  // energy goes 2, 4, 5.
  boost() = 31;  // on at the next payout, gone before the one after
  seconds(30);
  EXPECT_EQ(ledger().Energy, 4);
  seconds(30);
  EXPECT_EQ(ledger().Energy, 5);
}

TEST_F(EnergyTest, PlantsSwitchedOffAndOnWorkAgainAndAPaidCycleIsFinishedNotPaidTwice) {
  ledger().D_Barrel_S = 1;
  buy("station");
  buy("battery");
  frames(1);
  seconds(5);
  obj("station").set_active(false);
  obj("battery").set_active(false);
  seconds(60);
  EXPECT_EQ(ledger().Energy, 0);
  obj("station").set_active(true);
  obj("battery").set_active(true);
  // Long enough for the station's paid cycle but not for the battery's 30 s, so the 2 energy is
  // the station's alone.
  frames(10 * 60);
  EXPECT_EQ(ledger().Energy, 2);
  EXPECT_EQ(ledger().D_Barrel_S, 0);
  // This makes 30 s since switching on. The station has no oil left, so the added 1 can come only
  // from the battery.
  frames(20 * 60);
  EXPECT_EQ(ledger().Energy, 3);  // the battery's fresh cycle
}

TEST_F(EnergyTest, PlantsRunOnGameTimeAtTheRaisedSpeed) {
  set_speed(1.5f);
  ledger().D_Barrel_S = 1;
  buy("station");
  buy("battery");
  frames(1);
  frames(400 - 1);  // the station's 10 game seconds
  EXPECT_EQ(ledger().Energy, 0);
  frames(1);
  EXPECT_EQ(ledger().Energy, 2);
  // Brings the total to 1200 frames, or 30 / 0.025. The station burned its one barrel in the first
  // 400, so the third energy is the battery's.
  frames(1200 - 400);  // the battery's 30 game seconds
  EXPECT_EQ(ledger().Energy, 3);
}

}  // namespace
}  // namespace ob
