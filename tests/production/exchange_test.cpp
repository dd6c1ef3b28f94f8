// The exchange trades 100 deposited units of one kind for 10 of another.
#include "production/machine_fixture.hpp"

#include "platform/audio.hpp"
#include "platform/ui.hpp"
#include "production/exchange.hpp"

#include <array>
#include <ostream>

namespace ob {
namespace {

using ptest::refer;

// Drives the exchange by sending it messages, then judges the result from the ledger's deposits
// and from how often its sounds and button animation have played. Kinds are the indices 0 to 3,
// and these four tables share one order, so a single index picks a deposit, its messages and its
// icon. A Give and a Send message choose the two sides, the choice stays until changed, and
// Play_Exchange then trades or refuses at once, with no frame in between.
constexpr std::array<int GameController::*, 4> kDeposit{&GameController::D_Barrel_S, &GameController::D_Crystal_S,
                                                         &GameController::D_Meteorite_S, &GameController::D_Gold_S};
// These strings are sent as they stand, so the spelling Meteorit has to match the exchange's own,
// although the deposit field says Meteorite.
const char* const kGive[] = {"Give_Barrel_S", "Give_Crystal_S", "Give_Meteorit_S", "Give_Gold_S"};
const char* const kSend[] = {"Send_Barrel_S", "Send_Crystal_S", "Send_Meteorit_S", "Send_Gold_S"};
const char* const kIcon[] = {"icon-barrel", "icon-crystal", "icon-meteorite", "icon-gold"};

class ExchangeTest : public ptest::MachineFixture {
 protected:
  void SetUp() override {
    auto doc = level();
    for (const char* id : {"icon1", "icon2"}) doc.add(id, ptest::vec(0, 0, 0), "Image");
    for (const char* id : {"error", "transfer", "click"}) doc.audio(id);
    doc.rig("button");
    doc.add("exchange", ptest::vec(0, 0, 0), "Exchange",
            {{"GameController", refer("ledger", "GameController")},
             {"Icon_1", refer("icon1", "Image")},
             {"Icon_2", refer("icon2", "Image")},
             {"Barrel_S_Image", kIcon[0]},
             {"Crystal_S_Image", kIcon[1]},
             {"Asteroid_S_Image", kIcon[2]},
             {"Gold_Image", kIcon[3]},
             {"Error_Sound", refer("error", "AudioSource")},
             {"Transfer_Sound", refer("transfer", "AudioSource")},
             {"Click_Sound", refer("click", "AudioSource")},
             {"Animator", refer("button", "AnimationRig")}});
    // Loading also runs the frame in which the ledger reads its store, so tests set deposits after
    // this point.
    load_doc(doc);
  }
  Exchange& exchange() { return comp<Exchange>("exchange"); }
  // A message that does not return 1 fails here under its own name. The fatal assert leaves only
  // this helper, and the test carries on.
  void press(const std::string& op) { ASSERT_EQ(obj("exchange").send_message(op), 1) << op; }
  std::array<int, 4> deposits() {
    std::array<int, 4> d{};
    for (int k = 0; k < 4; ++k) d[k] = ledger().*kDeposit[k];
    return d;
  }
  // This count and the two below run from the scene load and are not reset between presses.
  int refusals() { return comp<AnimationRig>("button").play_count("Exchange_Button_Error"); }
  int errors() { return comp<AudioSource>("error").play_count; }
  int trades() { return comp<AudioSource>("transfer").play_count; }
};

TEST_F(ExchangeTest, BeforeAnyChoiceBothSidesAreBarrelsAndTheTradeIsRefused) {
  // Far more than the price of 100, so the refusal must come from both sides being the same kind.
  ledger().D_Barrel_S = 500;
  press("Play_Exchange");
  EXPECT_EQ(refusals(), 1);
  EXPECT_EQ(errors(), 1);
  EXPECT_EQ(trades(), 0);
  EXPECT_EQ(ledger().D_Barrel_S, 500);
}

TEST_F(ExchangeTest, ChoosingAKindSetsItsIconAndClicksButNeverTrades) {
  // Enough for a trade while crystals are the give side, so an unwanted trade would show in the
  // deposits.
  ledger().D_Crystal_S = 1000;
  for (int k = 0; k < 4; ++k) {
    press(kGive[k]);
    EXPECT_EQ(exchange().Give_Index, k);
    EXPECT_EQ(comp<Image>("icon1").sprite, kIcon[k]);
    // k and 3 - k are never equal, so mixing up the two sides or their icons cannot go unnoticed.
    press(kSend[3 - k]);
    EXPECT_EQ(exchange().Send_Index, 3 - k);
    EXPECT_EQ(comp<Image>("icon2").sprite, kIcon[3 - k]);
  }
  EXPECT_EQ(comp<AudioSource>("click").play_count, 8);
  EXPECT_EQ(trades() + refusals(), 0);
  EXPECT_EQ(deposits(), (std::array<int, 4>{0, 1000, 0, 0}));
}

// Every pair of different kinds trades 100 for 10 through the right deposits.
TEST_F(ExchangeTest, EveryPairOfKindsTradesAHundredForTen) {
  for (int give = 0; give < 4; ++give)
    for (int send = 0; send < 4; ++send) {
      if (give == send) continue;
      // Refilled for each pair, because the previous trade left 50 in one deposit and 160 in
      // another.
      for (int k = 0; k < 4; ++k) ledger().*kDeposit[k] = 150;
      press(kGive[give]);
      press(kSend[send]);
      press("Play_Exchange");
      std::array<int, 4> want{150, 150, 150, 150};
      want[give] = 50;
      want[send] = 160;
      EXPECT_EQ(deposits(), want) << kGive[give] << " " << kSend[send];
    }
  // 4 x 4 pairs less the 4 with equal kinds.
  EXPECT_EQ(trades(), 12);
  EXPECT_EQ(refusals(), 0);
}

struct TradeCase {
  int give, send;
  int give_deposit;
  // Goes into the boost timer; anything above zero doubles the 10 credited but not the 100 paid.
  float boost;
  int presses;
  int trades;           // presses that went through
  int give_after, send_after;
};
std::ostream& operator<<(std::ostream& os, const TradeCase& c) {
  return os << "give " << c.give << " (" << c.give_deposit << ") for " << c.send << ", " << c.presses << " presses";
}

class ExchangeTradeTest : public ExchangeTest, public ::testing::WithParamInterface<TradeCase> {};

TEST_P(ExchangeTradeTest, TradesWhileTheGiveDepositHoldsAHundred) {
  const TradeCase& c = GetParam();
  ledger().*kDeposit[c.give] = c.give_deposit;
  boost() = c.boost;
  press(kGive[c.give]);
  press(kSend[c.send]);
  // No frame runs between presses, so the boost timer cannot run down during a case.
  for (int i = 0; i < c.presses; ++i) press("Play_Exchange");
  EXPECT_EQ(ledger().*kDeposit[c.give], c.give_after);
  EXPECT_EQ(ledger().*kDeposit[c.send], c.send_after);
  EXPECT_EQ(trades(), c.trades);
  EXPECT_EQ(refusals(), c.presses - c.trades);
  EXPECT_EQ(errors(), c.presses - c.trades);
}

// In the fourth case 250 falls to 150 and then 50, the third press is refused, and two credits of
// 10 make 20.
INSTANTIATE_TEST_SUITE_P(Cases, ExchangeTradeTest,
                         ::testing::Values(TradeCase{1, 3, 100, 0, 1, 1, 0, 10},    // exactly 100 is enough
                                           TradeCase{1, 3, 100, 5, 1, 1, 0, 20},    // the credit is boosted
                                           TradeCase{1, 3, 99, 0, 1, 0, 99, 0},     // short: refused
                                           TradeCase{3, 0, 250, 0, 3, 2, 50, 20},   // two go through, then refused
                                           TradeCase{2, 2, 500, 0, 1, 0, 500, 500}  // same kind
                                           ));

TEST_F(ExchangeTest, KindOutsideTheFourFromTheSceneIsRefused) {
  ledger().D_Barrel_S = 500;
  exchange().Send_Index = 7;
  press("Play_Exchange");
  // Back to a valid kind, so that the give index alone is out of range for the second press.
  exchange().Send_Index = 1;
  exchange().Give_Index = -1;
  press("Play_Exchange");
  EXPECT_EQ(refusals(), 2);
  EXPECT_EQ(deposits(), (std::array<int, 4>{500, 0, 0, 0}));
}

}  // namespace
}  // namespace ob
