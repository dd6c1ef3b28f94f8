// The ledger on stored values at the edges of 32 bits: stored values are used unchanged, so
// counting past a limit wraps like the platform's integers instead of being undefined (found by
// the store fuzzer with a deposit of -2147483648 and a removal).
#include "support/engine_fixture.hpp"

#include "core/game_controller.hpp"
#include "core/resource_kind.hpp"
#include "platform/ui.hpp"

#include <climits>

namespace ob {
namespace {

class LedgerLimitsTest : public test::EngineFixture {
 protected:
  GameController& start_with(const std::string& key, int stored) {
    engine().process().get<BoostTimer>().X2 = 0;
    EXPECT_TRUE(store().set_int(key, stored));
    load("demo");
    frames(1);
    return comp<GameController>("ledger");
  }
};

TEST_F(LedgerLimitsTest, CountersWrapAtThe32BitLimits) {
  struct Case {
    const char* key;
    int stored;
    void (GameController::*op)(int);
    int amount;
    int GameController::*counter;
    int expected;
  };
  const Case cases[] = {
      {"D_Gold_S0", INT_MAX, &GameController::Add_Deposit_Gold, 1, &GameController::D_Gold_S, INT_MIN},
      {"D_Barrel_S0", INT_MAX - 5, &GameController::Add_Deposit_D_Barrel_S, 10, &GameController::D_Barrel_S,
       INT_MIN + 4},
      {"D_Crystal_S0", INT_MIN, &GameController::Remove_Multi_Crystal_S, 1, &GameController::D_Crystal_S, INT_MAX},
      {"D_Meteorite_S0", 0, &GameController::Multi_Remove_D_Meteorite_S, INT_MIN, &GameController::D_Meteorite_S,
       INT_MIN},
      {"D_Gold_S0", -1, &GameController::Multi_Remove_Gold, INT_MAX, &GameController::D_Gold_S, INT_MIN},
      {"Energy0", INT_MIN, &GameController::Remove_Energy, 2, &GameController::Energy, INT_MAX - 1},
      {"Energy0", INT_MAX, &GameController::Add_Energy, INT_MAX, &GameController::Energy, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored) + " by " + std::to_string(c.amount));
    store().delete_all();
    GameController& g = start_with(c.key, c.stored);
    ASSERT_EQ(g.*c.counter, c.stored);  // read unchanged
    (g.*c.op)(c.amount);
    EXPECT_EQ(g.*c.counter, c.expected);
    EXPECT_EQ(store().get_int(c.key), c.expected);  // and written through as it is
  }
}

TEST_F(LedgerLimitsTest, BoostedAndBulkAddsNearTheLimitWrapToo) {
  GameController& g = start_with("D_Crystal_S0", INT_MAX - 1000);
  g.Full_Res();
  EXPECT_EQ(g.D_Crystal_S, INT_MAX);
  g.X2() = 10;  // doubled: 2 * 2
  g.Add_Deposit_Crystal_S(2);
  EXPECT_EQ(g.D_Crystal_S, INT_MIN + 3);
  EXPECT_EQ(store().get_int("D_Crystal_S0"), INT_MIN + 3);
  g.X2() = 0;
}

// Carried loads are not stored, but the driver can set them: a barrel count at the limit wraps
// and shows no carried barrel (found by the driver fuzzer).
TEST_F(LedgerLimitsTest, CarriedBarrelsAtTheLimitWrapAndShowNothing) {
  GameController& g = start_with("D_Barrel_S0", 0);
  g.Barrel_S = INT_MAX;
  g.Add_Barrel_S();
  EXPECT_EQ(g.Barrel_S, INT_MIN);
  EXPECT_EQ(comp<Label>("barrel_text").text, "-2147483648 / 10");
  g.Remove_Barrel_S();
  for (GameObject* carried : g.All_Spaceman_Barell_S) EXPECT_FALSE(carried->active_self()) << carried->id;
}

}  // namespace
}  // namespace ob
