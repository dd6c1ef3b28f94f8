/*
 * Plays the resource ledger inside the loaded demo scene and checks its counts together with the
 * labels, sounds and store entries that follow them. Carried units go in through the Add methods,
 * and a transfer run moves them one by one into the deposits, which are stored under keys ending
 * in the level number. Transfer_of_Deposits decides whether a finished run is followed by another.
 * The boost belongs to the process and not to the scene, so it outlasts a load and the fixture
 * clears it first. Scene changes are only requested by a call, so tests step frames before looking
 * at the reloaded ledger.
 */
#include "support/engine_fixture.hpp"

#include "core/game_controller.hpp"
#include "core/resource_kind.hpp"
#include "platform/ui.hpp"
#include "core/save_keys.hpp"

namespace ob {
namespace {

class LedgerTest : public test::EngineFixture {
 protected:
  void SetUp() override {
    engine().process().get<BoostTimer>().X2 = 0;
    load("demo");
    frames(1);
  }
  // Looked up afresh at each call, so that after a reload it finds the ledger of the scene now
  // loaded. A reference kept from before the reload must not be used.
  GameController& g() { return comp<GameController>("ledger"); }
  std::string text(const std::string& id) { return comp<Label>(id).text; }
  bool shown(const std::string& id) { return obj(id).active_self(); }
  int transfer_sounds() { return comp<AudioSource>("audio_transfer").one_shot_count; }
};

TEST(SaveKeys, PerLevelKeysAppendTheLevelNumber) {
  EXPECT_EQ(level_key(LevelKey::D_Barrel_S, 0), "D_Barrel_S0");
  EXPECT_EQ(level_key(LevelKey::D_Barrel_S, 1), "D_Barrel_S1");
  EXPECT_EQ(level_key(LevelKey::Energy, 0), "Energy0");
  EXPECT_EQ(level_key(LevelKey::Energy_inShip, 0), "Energy_inShip0");
  // The underscore before the 1 belongs to the key's own name; nothing is put between name and
  // number. A negative level keeps its sign, as the next case shows.
  EXPECT_EQ(level_key(LevelKey::Global_Level_, 1), "Global_Level_1");
  EXPECT_EQ(level_key(LevelKey::Meteorit_S_inShip, -3), "Meteorit_S_inShip-3");
  EXPECT_EQ(level_key(LevelKey::Money, 12), "Money12");
  EXPECT_EQ(purchase_key(58), "58");
}

TEST_F(LedgerTest, TransferBanksOneUnitPerKindEveryTenthOfASecond) {
  for (int i = 0; i < 3; ++i) g().Add_Barrel_S();
  g().Add_Gold();
  EXPECT_EQ(text("barrel_text"), "3 / 10");
  // The carry objects count from 0, so number 2 is the third barrel: shown at a count of 3, hidden
  // again at 2.
  EXPECT_TRUE(shown("carry_barrel_2"));

  // The flag goes up before the start, so that runs follow one another. A run has four slots 0.1 s
  // apart, with the barrel at 0 s and gold at 0.3 s, which is 18 frames.
  g().Transfer_of_Deposits = true;
  g().Start_Transfer_of_Deposits();
  // The barrel goes at once.
  EXPECT_EQ(g().Barrel_S, 2);
  EXPECT_EQ(g().D_Barrel_S, 1);
  EXPECT_EQ(store().get_int("D_Barrel_S0"), 1);
  EXPECT_EQ(text("barrel_text"), "2 / 10");
  EXPECT_FALSE(shown("carry_barrel_2"));
  EXPECT_TRUE(shown("carry_barrel_1"));
  EXPECT_EQ(transfer_sounds(), 1);

  frames(17);  // crystals and meteorites are empty: their slots pass silently
  EXPECT_EQ(g().Gold_S, 1);
  EXPECT_EQ(transfer_sounds(), 1);
  frames(1);  // 0.3 s: gold, and the next run's barrel in the same frame
  EXPECT_EQ(g().Gold_S, 0);
  EXPECT_EQ(g().D_Gold_S, 1);
  EXPECT_EQ(text("gold_text"), "0 / 15");
  EXPECT_EQ(g().Barrel_S, 1);
  EXPECT_EQ(text("barrel_text"), "1 / 10");
  EXPECT_FALSE(shown("carry_barrel_1"));
  EXPECT_EQ(transfer_sounds(), 3);

  // The third run begins at 0.6 s and takes the last barrel: one each at 0, 0.3 and 0.6 s makes
  // the 3 banked.
  frames(18);
  EXPECT_EQ(text("barrel_text"), "0 / 10");
  EXPECT_FALSE(shown("carry_barrel_0"));
  EXPECT_EQ(g().D_Barrel_S, 3);
  EXPECT_EQ(store().get_int("D_Barrel_S0"), 3);
  EXPECT_EQ(store().get_int("D_Gold_S0"), 1);
}

TEST_F(LedgerTest, LeavingTheStationFinishesTheRunAndStartsNoOther) {
  for (int i = 0; i < 3; ++i) g().Add_Barrel_S();
  g().Add_Gold();
  g().Transfer_of_Deposits = true;
  g().Start_Transfer_of_Deposits();
  frames(3);
  // Cleared 3 frames in, long before the gold slot at frame 18. The flag is not a stop switch for
  // the run in progress.
  g().Transfer_of_Deposits = false;
  seconds(2);
  EXPECT_EQ(g().D_Gold_S, 1);  // the run that began completes
  EXPECT_EQ(g().Barrel_S, 2);  // but no new run takes the next barrel
  // No coroutine may be left waiting for the flag to come back.
  EXPECT_EQ(world().scheduler().live_count(), 0u);
}

TEST_F(LedgerTest, TwoEntriesRunTwoTransfersSideBySide) {
  for (int i = 0; i < 4; ++i) g().Add_Barrel_S();
  g().Transfer_of_Deposits = true;
  g().Start_Transfer_of_Deposits();
  // A second start neither joins nor replaces the first: each takes a barrel at once, 4 - 2 = 2,
  // and with the flag down neither run is repeated.
  g().Start_Transfer_of_Deposits();
  EXPECT_EQ(g().Barrel_S, 2);
  g().Transfer_of_Deposits = false;
  seconds(1);
  EXPECT_EQ(g().D_Barrel_S, 2);
}

TEST_F(LedgerTest, CarryLimitsAcceptUpToTheLimitThenSpark) {
  struct Case {
    const char* kind;
    void (GameController::*add)();
    int GameController::*count;
    int limit;
    const char* label;
    const char* rig;
  };
  const Case cases[] = {
      {"crystal", &GameController::Add_Crystal_S, &GameController::Crystal_S, 15, "crystal_text", "crystal_red"},
      {"meteorite", &GameController::Add_Meteorite, &GameController::Meteorite_S, 20, "meteorite_text", "meteorite_red"},
      {"gold", &GameController::Add_Gold, &GameController::Gold_S, 15, "gold_text", "gold_red"},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < c.limit; ++i) (g().*c.add)();
    EXPECT_EQ(g().*c.count, c.limit) << c.kind;
    EXPECT_EQ(text(c.label), std::to_string(c.limit) + " / " + std::to_string(c.limit)) << c.kind;
    // Filling up to the limit is still accepted and gives no spark; only the refused unit after it
    // does, and that one leaves count and label alone.
    EXPECT_EQ(comp<AnimationRig>(c.rig).play_count("Image_Red_Spark"), 0) << c.kind;
    (g().*c.add)();
    EXPECT_EQ(g().*c.count, c.limit) << c.kind;
    EXPECT_EQ(text(c.label), std::to_string(c.limit) + " / " + std::to_string(c.limit)) << c.kind;
    EXPECT_EQ(comp<AnimationRig>(c.rig).play_count("Image_Red_Spark"), 1) << c.kind;
    EXPECT_TRUE(shown("carry_" + std::string(c.kind) + "_" + std::to_string(c.limit - 1)));
  }
}

TEST_F(LedgerTest, BoostDoublesAdditionsOnlyWhileAboveZero) {
  struct Case {
    float x2;
    int expected;
  };
  // The test is strictly above zero: 0 and -0.01 add 5, while 0.01 already doubles in full.
  // Differences are compared because the deposits keep growing through the loop.
  for (const Case c : {Case{0.f, 5}, Case{-0.01f, 5}, Case{0.01f, 10}, Case{180.f, 10}}) {
    engine().process().get<BoostTimer>().X2 = c.x2;
    const int before = g().D_Crystal_S, energy = g().Energy;
    g().Add_Deposit_Crystal_S(5);
    g().Add_Energy(5);
    EXPECT_EQ(g().D_Crystal_S - before, c.expected) << c.x2;
    EXPECT_EQ(g().Energy - energy, c.expected) << c.x2;
  }
  // Removals are never doubled.
  const int before = g().D_Crystal_S;
  // X2 is still 180 from the last case, so this removal runs with the boost on and must take 5,
  // not 10.
  g().Remove_Multi_Crystal_S(5);
  EXPECT_EQ(before - g().D_Crystal_S, 5);
}

TEST_F(LedgerTest, BoostCountsDownInGameTimeAndIsNeverResetToZero) {
  float& x2 = engine().process().get<BoostTimer>().X2;
  x2 = 0.05f;
  engine().process().time_scale = 1.5f;
  frames(2);  // 2 x 0.025 s
  EXPECT_NEAR(x2, 0.0f, 1e-6f);
  frames(1);
  EXPECT_LT(x2, 0.f);  // one frame below, kept
  const float below = x2;
  frames(5);
  // Compared exactly: once below zero the countdown no longer touches the value.
  EXPECT_EQ(x2, below);
  engine().process().time_scale = 1.f;
}

TEST_F(LedgerTest, FullResAddsAThousandOfEachOrTwoThousandBoosted) {
  g().Full_Res();
  EXPECT_EQ(g().D_Barrel_S, 1000);
  EXPECT_EQ(g().D_Gold_S, 1000);
  // The first call added 1000 unboosted, this one adds 2000, hence 3000. Energy has no part in it.
  engine().process().get<BoostTimer>().X2 = 10;
  g().Full_Res();
  EXPECT_EQ(g().D_Crystal_S, 3000);
  EXPECT_EQ(g().D_Meteorite_S, 3000);
  EXPECT_EQ(g().Energy, 0);
  EXPECT_EQ(text("d_meteorite_text"), "3000");
}

TEST_F(LedgerTest, TwoRefusalsWithinTwoSecondsGiveOneBannerAndOneSound) {
  auto& error = comp<AudioSource>("audio_error");
  g().Not_Enough_Resources();
  EXPECT_TRUE(shown("banner"));
  EXPECT_FALSE(shown("banner_camera"));
  EXPECT_EQ(text("banner_text"), "Not enough resources in the deposit");
  seconds(1);
  // Refused while the first banner is up: text and sound count stay, and the banner's time is not
  // extended, so it is gone at 2.05 s.
  g().Buying_Error();
  EXPECT_EQ(text("banner_text"), "Not enough resources in the deposit");
  EXPECT_EQ(error.play_count, 1);
  seconds(1.05);
  EXPECT_FALSE(shown("banner"));
  g().Buying_Error();
  EXPECT_EQ(text("banner_text"), "You can't do that yet, the gates are closed!");
  EXPECT_TRUE(shown("banner_camera"));
  EXPECT_EQ(error.play_count, 2);
  seconds(2.05);
  EXPECT_FALSE(shown("banner"));
  EXPECT_FALSE(shown("banner_camera"));
}

TEST_F(LedgerTest, EveryChangeIsInTheStoreBeforeTheOperationReturns) {
  g().Add_Deposit_Meteorite(7);
  EXPECT_EQ(store().get_int("D_Meteorite_S0"), 7);
  g().Remove_Energy(3);
  EXPECT_EQ(store().get_int("Energy0"), -3);
  g().D_Gold_S -= 4;  // the shop subtracts directly, then saves
  g().Save_Data_Post_Buy();
  EXPECT_EQ(store().get_int("D_Gold_S0"), -4);
  EXPECT_EQ(text("d_gold_text"), "-4");
}

TEST_F(LedgerTest, NegativeDepositsAreKeptAsTheyAre) {
  g().Add_Deposit_Gold(2);
  g().Multi_Remove_Gold(5);
  EXPECT_EQ(g().D_Gold_S, -3);
  EXPECT_EQ(text("d_gold_text"), "-3");
  // Written past the ledger, which still holds 0 barrels. Getting -12 after the reload shows that
  // Restart does not save the old count over it and that loading does not raise it to 0.
  store().set_int("D_Barrel_S0", -12);
  g().Restart();
  frames(2);  // reload at the end of the first frame, start in the second
  EXPECT_EQ(g().D_Barrel_S, -12);
  EXPECT_EQ(g().D_Gold_S, -3);
  EXPECT_EQ(text("d_barrel_text"), "-12");
}

TEST_F(LedgerTest, LevelsNeverShareKeys) {
  store().set_int("D_Barrel_S1", 50);
  g().Add_Deposit_D_Barrel_S(4);
  EXPECT_EQ(store().get_int("D_Barrel_S0"), 4);
  EXPECT_EQ(store().get_int("D_Barrel_S1"), 50);
}

TEST_F(LedgerTest, ResetEmptiesTheStoreAndReloadsTheLevelFromZero) {
  g().Add_Deposit_Gold(9);
  g().Add_Energy(4);
  // The name and the purchase are not deposits, yet the reset must erase them too.
  store().set_text("UserName", "ann");
  store().set_int("58", 777);
  for (int i = 0; i < 3; ++i) g().Add_Crystal_S();
  g().to_Reset_Game();
  // Checked before a frame runs, so it sees the wipe itself and not what the reloaded level does
  // to the store.
  EXPECT_TRUE(store().entries().empty());
  frames(2);  // reload at the end of the first frame, start in the second
  EXPECT_EQ(g().D_Gold_S, 0);
  EXPECT_EQ(g().Crystal_S, 0);
  for (auto* id : {"d_barrel_text", "d_crystal_text", "d_meteorite_text", "d_gold_text", "energy_text"})
    EXPECT_EQ(text(id), "0") << id;
}

TEST_F(LedgerTest, SceneActionsLoadByName) {
  // No frame runs in this test, so each request stays pending and can be read; a later one
  // replaces it.
  g().Restart();
  ASSERT_TRUE(world().requested_load());
  EXPECT_EQ(*world().requested_load(), "demo");
  g().to_MainMenu();
  ASSERT_TRUE(world().requested_load());
  EXPECT_EQ(*world().requested_load(), "Main Menu");
  g().SIGN_IN();
  ASSERT_TRUE(world().requested_load());
  EXPECT_EQ(*world().requested_load(), "Main Menu");
}

TEST_F(LedgerTest, BoostOutlivesASceneLoad) {
  engine().process().get<BoostTimer>().X2 = 100;
  g().Restart();
  frames(2);
  // The two frames take about 0.03 s off the 100, so the value is not compared exactly.
  EXPECT_GT(engine().process().get<BoostTimer>().X2, 99.f);
}

}  // namespace
}  // namespace ob
