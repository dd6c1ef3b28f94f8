/*
 * Drives rewarded and interstitial advertisements through the engine's ad service and checks what
 * each one leaves behind: ledger amounts, boost seconds, free unlocks, the success sound, the
 * count towards the pause and the rubies in the tree. The watch helper carries the common path:
 * wait for a loaded ad, send a request, earn, close, then run one frame so that the reward is
 * granted. The pause and the boost are process state, which tests set directly to reach a
 * situation without watching many ads. The second fixture uses a scene where the pause does not
 * run down, so captions can be checked against exact times.
 */
#include "support/online_engine.hpp"

#include "core/game_controller.hpp"
#include "core/resource_kind.hpp"
#include "platform/ads.hpp"
#include "platform/audio.hpp"
#include "platform/ui.hpp"
#include "services/ad_pause.hpp"
#include "services/ads_controller.hpp"
#include "services/bonus_controller.hpp"
#include "services/database.hpp"

namespace ob {

// Stands in for a shop element: counts the free unlocks it is sent.
class FreeUnlockProbe final : public Component {
  OB_COMPONENT(FreeUnlockProbe)
 public:
  int unlocks = 0;
  void PoiFree() { ++unlocks; }
  // Publishes PoiFree under its text name, since the tests hand the controller a plain GameObject
  // and not this type.
  static void reflect(Reflector<FreeUnlockProbe>& r) { r.op("PoiFree", &FreeUnlockProbe::PoiFree); }
};
OB_REGISTER_COMPONENT(FreeUnlockProbe)

namespace {

using Request = void (AdsController::*)();

class AdsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Stored before the scene loads, because the account's start read looks up the record under
    // this nickname. rubies() reads the same node.
    game_.store().set_text("UserName", "Pilot");
    game_.load("ads_level");
    // A shop element stands in for the real one.
    game_.world().create("shop_element", "Shop_Element")->add<FreeUnlockProbe>();
    // Starts the components, but no ad is loaded yet and the account's first read may still be
    // open. Tests that depend on either call wait_for_ad or settle.
    game_.frames(1);
  }

  AdsController& ads() { return game_.comp<AdsController>("ads"); }
  GameController& ledger() { return game_.comp<GameController>("ledger"); }
  DATABASE& account() { return game_.comp<DATABASE>("account"); }
  AdPause& pause() { return game_.engine().process().get<AdPause>(); }
  // Returned by reference, so that a test can set the remaining boost seconds as well as read
  // them.
  float& x2() { return game_.engine().process().get<BoostTimer>().X2; }
  int sounds() { return game_.comp<AudioSource>("success_audio").play_count; }
  int unlocks() { return game_.comp<FreeUnlockProbe>("shop_element").unlocks; }
  std::string text(const std::string& id) { return game_.comp<Label>(id).text; }

  // Runs frames until the rewarded ad is ready. A failed ASSERT leaves only this helper, not the
  // test that called it.
  void wait_for_ad() { ASSERT_TRUE(game_.run_until([&] { return ads().ad_loaded(); })); }
  // Ruby credits are in the tree once every request of the account is answered.
  void settle() { ASSERT_TRUE(game_.run_until([&] { return account().requests_in_flight() == 0; })); }
  // Settles first, or a credit still on its way would be missed. A record that does not exist
  // gives JSON null, while a read without a result gives the text "no answer", so a comparison can
  // tell the two apart.
  nlohmann::json rubies() {
    settle();
    return game_.tree_value({"Users", "Pilot"}).value_or("no answer");
  }

  // Watches the advertisement that `request` shows; the events arrive at the
  // start of the next frame.
  void watch(Request request, bool earn = true) {
    // A request made while nothing is loaded only remembers its reward and shows no ad, so the
    // wait has to come first.
    wait_for_ad();
    (ads().*request)();
    ASSERT_TRUE(game_.engine().ads().current().has_value()) << "the request showed no advertisement";
    if (earn) {
      // The reward has to be earned while the ad is still current, that is, before the close
      // below. With earn set to false the ad is closed early and must grant nothing.
      ASSERT_TRUE(game_.engine().ads().earn_reward());
    }
    ASSERT_TRUE(game_.engine().ads().close_current());
    game_.frames(1);
  }

  // GoogleTest builds a new fixture for each test, so ledger, pause count and boost start afresh
  // every time.
  test::OnlineEngine game_;
};

// One reward and all its expected effects. The amounts are those without a running boost; the test
// doubles the ledger columns itself.
struct Row {
  const char* name;
  Request request;
  const char* index;
  int barrel, crystal, meteorite, gold, energy;  // added without the boost
  float boost;                                    // seconds added to X2
  int unlocks;
  int rubies;
};

// Each row expects one ruby for the view and one gain of its own. Rubin_S has its gain in the ruby
// column, so it expects 2 in total, and Asteroid_S pays into the meteorite column.
const Row kRows[] = {
    {"Barrel_S", &AdsController::More_Barrel_S, "Barrel_S", 100, 0, 0, 0, 0, 0, 0, 1},
    {"Crystal_S", &AdsController::More_Crystal_S, "Crystal_S", 0, 100, 0, 0, 0, 0, 0, 1},
    {"Asteroid_S", &AdsController::More_Asteroid_S, "Asteroid_S", 0, 0, 100, 0, 0, 0, 0, 1},
    {"Gold", &AdsController::More_Gold, "Gold", 0, 0, 0, 100, 0, 0, 0, 1},
    {"Energy", &AdsController::More_Energy, "Energy", 0, 0, 0, 0, 10, 0, 0, 1},
    {"x2", &AdsController::Play_x2, "x2", 0, 0, 0, 0, 0, 180, 0, 1},
    {"Shop_Element", &AdsController::Free_Shop_Element, "Shop_Element", 0, 0, 0, 0, 0, 0, 1, 1},
    {"Rubin_S", &AdsController::Free_Rubin_S, "Rubin_S", 0, 0, 0, 0, 0, 0, 0, 2},
};

class RewardTable : public AdsTest, public testing::WithParamInterface<std::tuple<Row, bool>> {};

TEST_P(RewardTable, EarnedRewardGrantsItsRowPlaysTheSoundAndCreditsRubies) {
  const auto& [row, boosted] = GetParam();
  // Set for all rows, so that the other seven also prove that they send no unlock.
  ads().Shop_Element = &game_.obj("shop_element");
  // Waiting runs frames, and frames count the boost down. It therefore comes before the boost is
  // set.
  wait_for_ad();
  const float boost_before = boosted ? 1000.f : 0.f;
  // 1000 seconds is far more than the few frames of this test use up, so the boost is still
  // running when the reward arrives.
  x2() = boost_before;
  const float frame = 1.f / 60.f;

  watch(row.request);
  EXPECT_EQ(ads().index(), row.index);
  // The ledger doubles additions while the boost runs.
  const int factor = boosted ? 2 : 1;
  // For the boosted Gold row this means 0 barrels and 100 * 2 = 200 gold. The zero columns matter
  // as much, since they show that nothing else was paid.
  EXPECT_EQ(ledger().D_Barrel_S, row.barrel * factor);
  EXPECT_EQ(ledger().D_Crystal_S, row.crystal * factor);
  EXPECT_EQ(ledger().D_Meteorite_S, row.meteorite * factor);
  EXPECT_EQ(ledger().D_Gold_S, row.gold * factor);
  EXPECT_EQ(ledger().Energy, row.energy * factor);
  // Two of the totals are read back from the store too, which shows that a grant is written there
  // and not just held by the ledger.
  EXPECT_EQ(game_.store().get_int("D_Barrel_S0"), row.barrel * factor);
  EXPECT_EQ(game_.store().get_int("Energy0"), row.energy * factor);
  EXPECT_EQ(text("d_gold"), std::to_string(row.gold * factor));
  // The ledger counted the boost down for the frames since it was set.
  const float expected_x2 = boosted || row.boost > 0 ? boost_before + row.boost : 0.f;
  // Boost seconds are added but not doubled: the boosted x2 row expects 1000 + 180 = 1180. The
  // tolerance of three frames, about 0.05 s, covers the countdown since the value was set.
  EXPECT_NEAR(x2(), expected_x2, 3 * frame + 1e-3);
  EXPECT_EQ(unlocks(), row.unlocks);
  EXPECT_EQ(sounds(), 1);
  EXPECT_EQ(pause().Ads_Viewed, 1);
  // rubies() waits for the credit to be answered, so it must come before the checks of the label
  // and Point_S, which change only with that answer.
  EXPECT_EQ(rubies(), row.rubies);
  EXPECT_EQ(text("rubies"), std::to_string(row.rubies));
  EXPECT_EQ(account().Point_S, row.rubies);
}

// Eight rows, each with and without the boost, give 16 tests.
INSTANTIATE_TEST_SUITE_P(Rows, RewardTable, testing::Combine(testing::ValuesIn(kRows), testing::Bool()),
                         [](const auto& case_info) {
                           // GoogleTest needs unique names made of letters, digits and
                           // underscores, hence "Gold" and "Gold_Boosted".
                           return std::string(std::get<0>(case_info.param).name) +
                                  (std::get<1>(case_info.param) ? "_Boosted" : "");
                         });

TEST_F(AdsTest, BoostRewardAddsToWhatIsLeft) {
  wait_for_ad();
  x2() = 100;
  ads().Play_x2();
  ASSERT_TRUE(game_.engine().ads().earn_reward());
  ASSERT_TRUE(game_.engine().ads().close_current());
  game_.frames(1);  // the grant, then one frame of countdown
  // 100 + 180 = 280, less one frame, is about 279.98 s. The caption cuts the fraction off: 4
  // minutes are 240 s and 39 whole seconds remain, so it reads "4 : 39".
  EXPECT_NEAR(x2(), 280.f - 1.f / 60.f, 1e-3);
  EXPECT_EQ(text("boost_state"), "Actively");
  EXPECT_EQ(text("boost_timer"), "4 : 39");
}

TEST_F(AdsTest, FifteenthRewardStartsTheFiveMinutePause) {
  // One view short of the limit: the count stands at 14, no pause runs and all three buttons can
  // still be pressed.
  for (int i = 0; i < 14; ++i) watch(&AdsController::More_Energy);
  EXPECT_EQ(pause().Ads_Viewed, 14);
  EXPECT_LE(pause().Time_Out, 0.f);
  for (const char* id : {"watch_ads", "plus2", "x2"}) EXPECT_TRUE(game_.comp<Button>(id).interactable) << id;

  watch(&AdsController::More_Energy);
  // The fifteenth reward sets the count back to 0 and the pause to 300 s. The frame that delivers
  // it also takes off its first 1/60 s, which is why the captions already read "4 : 59".
  EXPECT_EQ(pause().Ads_Viewed, 0);
  EXPECT_NEAR(pause().Time_Out, 300.f - 1.f / 60.f, 1e-3);
  for (const char* id : {"watch_ads", "plus2", "x2"}) {
    EXPECT_FALSE(game_.comp<Button>(id).interactable) << id;
    EXPECT_EQ(text(id), "4 : 59") << id;
  }
  EXPECT_FALSE(game_.obj("plus2_image").active_self());
  EXPECT_EQ(sounds(), 15);

  game_.seconds(298);
  EXPECT_FALSE(game_.comp<Button>("x2").interactable);
  EXPECT_NEAR(pause().Time_Out, 2.f, 0.5f);  // a float counted down 18000 times
  // Compared with the caption of the actual remaining time, because the accumulated rounding could
  // move a fixed text to the neighbouring second.
  EXPECT_EQ(text("x2"), countdown_text(pause().Time_Out));
  game_.seconds(3);  // the float countdown may end a little late
  for (const auto& [id, idle] : {std::pair{"watch_ads", "Watch ads"}, {"plus2", "+2"}, {"x2", "+3 Min"}}) {
    EXPECT_TRUE(game_.comp<Button>(id).interactable) << id;
    EXPECT_EQ(text(id), idle) << id;
  }
  EXPECT_TRUE(game_.obj("plus2_image").active_self());

  // The count starts again from 0.
  watch(&AdsController::More_Energy);
  EXPECT_EQ(pause().Ads_Viewed, 1);
  EXPECT_LE(pause().Time_Out, 0.f);
  // 15 rewards before the pause and one after it, one ruby each.
  EXPECT_EQ(rubies(), 16);
}

TEST_F(AdsTest, PauseRunsInGameTime) {
  // At this scale 199 s of frames take 298.5 s off the pause and 201 s take 301.5 s, just past
  // 300. A countdown in unscaled time would still have 99 s left at the end.
  game_.engine().process().time_scale = 1.5f;
  pause().Time_Out = 300;
  game_.seconds(199);  // 298.5 s of game time
  EXPECT_GT(pause().Time_Out, 0.f);
  game_.seconds(2);
  EXPECT_LE(pause().Time_Out, 0.f);
  EXPECT_TRUE(game_.comp<Button>("watch_ads").interactable);
}

// The pause disables buttons, not the controller: a request called directly shows its ad although
// 100 s remain.
TEST_F(AdsTest, RequestsDuringThePauseStillShowAnAdvertisement) {
  wait_for_ad();
  pause().Time_Out = 100;
  ads().Free_Shop_Element();  // the purchase panel's free-unlock button is not paused
  EXPECT_TRUE(game_.engine().ads().current().has_value());
}

TEST_F(AdsTest, RewardFollowsTheLastRequestMadeBeforeIt) {
  // Nothing is loaded in the first frames: the request only remembers its reward.
  ASSERT_FALSE(ads().ad_loaded());
  ads().More_Gold();
  EXPECT_EQ(ads().index(), "Gold");
  EXPECT_FALSE(game_.engine().ads().current().has_value());
  // Overwrites the remembered "Gold", so the single reward goes to the boost and the ledger's gold
  // stays 0. The boost starts at 180 s and loses a few frames, hence the bound of 179.
  watch(&AdsController::Play_x2);
  EXPECT_EQ(ledger().D_Gold_S, 0);
  EXPECT_GT(x2(), 179.f);
  EXPECT_EQ(rubies(), 1);
}

TEST_F(AdsTest, NoFillMeansRequestsShowNothing) {
  wait_for_ad();
  // Copies the current settings and changes only fill, so the rest of the ad behaviour stays as
  // the scene had it.
  game_.engine().ads().set_settings([&] {
    AdSettings s = game_.engine().ads().settings();
    s.fill = false;
    return s;
  }());
  watch(&AdsController::More_Gold, /*earn=*/false);  // this one was already loaded
  game_.seconds(1);                                  // the replacement fails to load
  EXPECT_FALSE(ads().ad_loaded());
  ads().More_Crystal_S();
  // The index follows the request even when there is no ad to show.
  EXPECT_EQ(ads().index(), "Crystal_S");
  EXPECT_FALSE(game_.engine().ads().current().has_value());
}

// Without a living element the unlock is skipped, but the rest of the reward still runs: two views
// give two sounds, two counts towards the pause and two rubies.
TEST_F(AdsTest, ShopElementRewardWithoutAnElementStillCountsAndCredits) {
  // Never set, and then an element that was bought and destroyed.
  watch(&AdsController::Free_Shop_Element);
  GameObject& element = game_.obj("shop_element");
  const FreeUnlockProbe& probe = *element.get<FreeUnlockProbe>();
  ads().Shop_Element = &element;
  game_.world().destroy(&element);
  game_.frames(1);
  watch(&AdsController::Free_Shop_Element);
  EXPECT_EQ(probe.unlocks, 0);
  EXPECT_EQ(sounds(), 2);
  EXPECT_EQ(pause().Ads_Viewed, 2);
  EXPECT_EQ(rubies(), 2);
}

TEST_F(AdsTest, ClosedBeforeTheRewardGrantsNothingAndLoadsAFreshAd) {
  settle();  // the account's first read must not pass for a credit below
  watch(&AdsController::More_Barrel_S, /*earn=*/false);
  EXPECT_EQ(ledger().D_Barrel_S, 0);
  EXPECT_EQ(sounds(), 0);
  EXPECT_EQ(pause().Ads_Viewed, 0);
  // Checked before rubies() runs further frames: closing early has not even sent a credit. The
  // null record after it confirms that none was written.
  EXPECT_EQ(account().requests_in_flight(), 0);
  EXPECT_EQ(rubies(), nullptr);
  // The replacement loads and can be watched.
  watch(&AdsController::More_Barrel_S);
  EXPECT_EQ(ledger().D_Barrel_S, 100);
}

TEST_F(AdsTest, UnknownOrEmptyIndexGrantsNothingButIsCounted) {
  // Calls the handler directly, without an ad. The type and amount passed in reach no ledger
  // column; the empty index selects no grant, yet the sound, the count and the ruby still follow.
  ads().HandleUserEarnedReward({"Coins", 50});  // before any request: Index is empty
  game_.frames(1);
  EXPECT_EQ(ledger().D_Barrel_S + ledger().D_Crystal_S + ledger().D_Meteorite_S + ledger().D_Gold_S, 0);
  EXPECT_EQ(ledger().Energy, 0);
  EXPECT_LE(x2(), 0.f);
  EXPECT_EQ(sounds(), 1);
  EXPECT_EQ(pause().Ads_Viewed, 1);
  EXPECT_EQ(rubies(), 1);
}

TEST_F(AdsTest, ClosedInterstitialCreditsOneRubyAndLoadsTheNext) {
  BonuS_Controller& bonus = game_.comp<BonuS_Controller>("bonus");
  bonus.Show_Interstitial();  // not loaded yet: nothing
  EXPECT_FALSE(game_.engine().ads().current().has_value());
  ASSERT_TRUE(game_.run_until([&] { return bonus.ad_loaded(); }));
  bonus.Show_Interstitial();
  ASSERT_TRUE(game_.engine().ads().current().has_value());
  EXPECT_EQ(game_.engine().ads().current()->format, AdFormat::interstitial);
  // An interstitial has no reward to earn, so this returns false. The ruby comes from closing it.
  EXPECT_FALSE(game_.engine().ads().earn_reward());
  ASSERT_TRUE(game_.engine().ads().close_current());
  game_.frames(1);
  EXPECT_EQ(rubies(), 1);
  EXPECT_EQ(text("rubies"), "1");
  EXPECT_EQ(sounds(), 0);
  EXPECT_EQ(pause().Ads_Viewed, 0);  // interstitials do not count towards the pause
  ASSERT_TRUE(game_.run_until([&] { return bonus.ad_loaded(); }));
}

TEST_F(AdsTest, ButtonsRunTheirRequestThroughTheirBinding) {
  wait_for_ad();
  EXPECT_TRUE(game_.comp<Button>("plus2").press());
  ASSERT_TRUE(game_.engine().ads().earn_reward());
  ASSERT_TRUE(game_.engine().ads().close_current());
  game_.frames(1);
  // Two rubies identify the request behind the button as Free_Rubin_S, as the other rows of the
  // table credit only one.
  EXPECT_EQ(rubies(), 2);
  pause().Time_Out = 10;
  // The button takes over the pause when a frame runs, so setting Time_Out alone would not disable
  // it yet.
  game_.frames(1);
  EXPECT_FALSE(game_.comp<Button>("plus2").press());  // disabled during the pause
}

// --- The display components, in a scene without a countdown ---------------

class AdDisplays : public testing::Test {
 protected:
  void SetUp() override {
    game_.load("ad_buttons");
    game_.frames(1);
  }
  std::string text(const std::string& id) { return game_.comp<Label>(id).text; }
  test::OnlineEngine game_;
};

TEST_F(AdDisplays, ButtonsShowTheCountdownDuringThePause) {
  struct Case {
    float time_out;
    const char* shown;  // null: the idle captions
  };
  // Fractions are cut off, seconds are not padded and minutes do not roll over into hours: 3600.5
  // s is "60 : 0". The pause lasts while the time is above 0, so 0.4 still shows "0 : 0" on a
  // disabled button, whereas 0 brings the idle caption back. The last case follows two idle ones
  // and so checks the way back into the pause.
  const Case cases[] = {{299.7f, "4 : 59"}, {60.0f, "1 : 0"}, {7.2f, "0 : 7"}, {59.99f, "0 : 59"},
                        {0.4f, "0 : 0"},    {0.0f, nullptr},  {-0.01f, nullptr}, {3600.5f, "60 : 0"}};
  const std::pair<const char*, const char*> buttons[] = {{"watch_ads", "Watch ads"}, {"plus2", "+2"}, {"x2", "+3 Min"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time_out);
    game_.engine().process().get<AdPause>().Time_Out = c.time_out;
    game_.frames(1);
    EXPECT_EQ(game_.engine().process().get<AdPause>().Time_Out, c.time_out);  // no controller, no countdown
    for (const auto& [id, idle] : buttons) {
      EXPECT_EQ(text(id), c.shown ? c.shown : idle) << id;
      EXPECT_EQ(game_.comp<Button>(id).interactable, c.shown == nullptr) << id;
    }
    EXPECT_EQ(game_.obj("plus2_image").active_self(), c.shown == nullptr);
  }
}

TEST_F(AdDisplays, BoostIndicatorShowsStateColourAndTimeLeft) {
  struct Case {
    float x2;
    const char* state;
    const char* timer;
    bool green;
  };
  // The state depends on the time being above 0, not on the visible digits: 0.5 and 0 both show "0
  // : 0", but only 0.5 is active. 3725.9 is cut to 3725 = 62 * 60 + 5, and a negative rest shows
  // as zero.
  const Case cases[] = {{280.0f, "Actively", "4 : 40", true},    {0.5f, "Actively", "0 : 0", true},
                        {59.99f, "Actively", "0 : 59", true},    {3725.9f, "Actively", "62 : 5", true},
                        {0.0f, "Not Active", "0 : 0", false},    {-0.01f, "Not Active", "0 : 0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x2);
    game_.engine().process().get<BoostTimer>().X2 = c.x2;
    game_.frames(1);
    EXPECT_EQ(text("boost_state"), c.state);
    EXPECT_EQ(text("boost_timer"), c.timer);
    const glm::vec4 colour = game_.comp<Label>("boost_state").color;
    // The colours are compared exactly, so the indicator has to arrive at the same float for
    // 48/255. White stands for an inactive boost.
    const glm::vec4 expected = c.green ? glm::vec4(0.f, 1.f, 48.f / 255.f, 1.f) : glm::vec4(1.f);
    EXPECT_EQ(colour, expected);
  }
}

TEST(CountdownText, WholeSecondsAsMinutesAndSeconds) {
  // 150000000000000000 minutes are 9e18 s, a little below the largest 64-bit value of about
  // 9.22e18. Converting a float outside the range of the integer type is undefined in C++, so the
  // time has to be limited before the conversion.
  const std::pair<float, const char*> cases[] = {{299.7f, "4 : 59"}, {60.0f, "1 : 0"}, {7.2f, "0 : 7"},
                                                 {59.99f, "0 : 59"}, {120.0f, "2 : 0"}, {0.99f, "0 : 0"},
                                                 // More seconds than a long holds: the longest time.
                                                 {3.0e38f, "150000000000000000 : 0"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(countdown_text(seconds), text) << seconds;
}

}  // namespace
}  // namespace ob
