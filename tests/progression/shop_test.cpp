// Shop elements: chains, purchases paid and free, and what the store keeps of them.
#include "progression_fixture.hpp"

#include "core/save_keys.hpp"
#include "platform/ads.hpp"
#include "platform/camera.hpp"
#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"
#include "progression/buyed_check.hpp"
#include "progression/multifunctional_btn.hpp"
#include "progression/price_corection.hpp"
#include "services/ads_controller.hpp"
#include "services/bonus_controller.hpp"

#include <unistd.h>

namespace ob {

namespace {

// Plays a shop scene in which elements form a chain and each purchase unlocks the next. A tap
// opens a panel and points it at the tapped element; the panel's buy button pays from the ledger's
// deposits, while its free button leads to the same unlock after a delay of one and a half
// seconds. A purchase stores a flag under the element's index, shows its machine and removes the
// element, and a later load rebuilds all this from the flags. The tests therefore look at the
// ledger, the store and the scene together, often again after a reload.
enum class State { Locked, Available, Bought };

class ShopTest : public test::ProgressionFixture {
 protected:
  void SetUp() override { open_shop(); }
  void open_shop() {
    load("shop");
    frames(1);
  }
  BuyedCheck& element(const std::string& id) { return comp<BuyedCheck>(id); }
  // Absence has to be tested first, because a bought element leaves the scene and the rest reads
  // its components. The call also checks that the red material and the stopped animation agree
  // with the lock flag, so asking for a state is a test in itself.
  State state(const std::string& id) {
    if (gone(id)) return State::Bought;
    GameObject& o = obj(id);
    const bool red = o.visual->material == "Red";
    const bool still = !o.get<AnimationRig>()->enabled();
    const bool locked = element(id).No_Purchase_Priority;
    EXPECT_EQ(red, locked) << id;
    EXPECT_EQ(still, locked) << id;
    return locked ? State::Locked : State::Available;
  }
  // Adds to what the ledger holds and does not replace it.
  void deposits(int barrel, int crystal, int meteorite, int gold) {
    ledger().Add_Deposit_D_Barrel_S(barrel);
    ledger().Add_Deposit_Crystal_S(crystal);
    ledger().Add_Deposit_Meteorite(meteorite);
    ledger().Add_Deposit_Gold(gold);
  }
  int stored(int index) { return store().get_int(purchase_key(index)); }
  AdsController& ads() { return comp<AdsController>("ads"); }
  // Empty when no advertisement is showing, so a test can compare the result with a format or with
  // nullopt in one step.
  std::optional<AdFormat> on_screen() {
    auto shown = engine().ads().current();
    return shown ? std::optional(shown->format) : std::nullopt;
  }
};

TEST_F(ShopTest, FreshChainHasItsHeadAvailableAndTheRestLocked) {
  EXPECT_EQ(state("shop_a"), State::Available);
  EXPECT_EQ(state("shop_b"), State::Locked);
  EXPECT_EQ(state("shop_c"), State::Locked);
  // The twin has the same index as shop_b but waits for no predecessor, so it starts available.
  EXPECT_EQ(state("shop_twin"), State::Available);
  // The element's own price display is filled once at start.
  EXPECT_EQ(text("sign_a_barrel"), "5");
  EXPECT_EQ(text("sign_a_crystal"), "10");
  EXPECT_EQ(text("sign_a_gold"), "0");
  EXPECT_EQ(text("sign_a_produces"), "");  // not a machine panel
}

TEST_F(ShopTest, PaidPurchaseUnlocksTheNextAndIsRestoredAtTheNextLoad) {
  tap("shop_a");
  ASSERT_TRUE(active("panel_a"));
  EXPECT_EQ(text("panel_a_crystal"), "10");
  EXPECT_EQ(text("panel_a_produces"), "4");
  EXPECT_EQ(text("panel_a_time"), "/ 12 sec");

  deposits(5, 10, 3, 0);  // exactly the price, and a little of what is not asked for
  press("panel_a_buy");
  EXPECT_EQ(ledger().D_Barrel_S, 0);
  EXPECT_EQ(ledger().D_Crystal_S, 0);
  // Only the priced resources are taken: 5 barrels and 10 crystals go to zero, and the 3
  // meteorites stay.
  EXPECT_EQ(ledger().D_Meteorite_S, 3);
  EXPECT_EQ(store().get_int("D_Crystal_S0"), 0);
  EXPECT_EQ(text("d_crystal_text"), "0");
  EXPECT_EQ(stored(101), kDoneFlag);
  EXPECT_TRUE(active("machine_a"));
  EXPECT_TRUE(active("canvas_machine_a"));
  EXPECT_FALSE(active("panel_a"));
  EXPECT_EQ(plays("purchased_sound"), 1);
  EXPECT_EQ(state("shop_b"), State::Available);
  // The unlock goes one step along the chain; shop_c still waits for shop_b.
  EXPECT_EQ(state("shop_c"), State::Locked);
  frames(1);
  EXPECT_TRUE(gone("shop_a"));

  // Nothing is stored for shop_b's unlock. It has to follow again from the flag under 101 when the
  // scene starts.
  ledger().Restart();
  frames(2);
  EXPECT_TRUE(gone("shop_a"));
  EXPECT_TRUE(active("machine_a"));
  EXPECT_TRUE(active("canvas_machine_a"));
  EXPECT_EQ(state("shop_b"), State::Available);
  EXPECT_EQ(state("shop_c"), State::Locked);
  EXPECT_EQ(ledger().D_Meteorite_S, 3);
}

// Payment is all or nothing: the 5 barrels would cover their part, but with 9 crystals for a price
// of 10 neither is touched. Each refused press plays the error sound, while the banner is raised
// only once, hence 2 and 1.
TEST_F(ShopTest, ShortDepositsRefuseWithTheBannerAndChangeNothing) {
  deposits(5, 9, 0, 0);  // one crystal short
  tap("shop_a");
  press("panel_a_buy");
  press("panel_a_buy");  // the banner is up: this one is dropped
  EXPECT_EQ(plays("error_sound"), 2);
  EXPECT_EQ(plays("banner_sound"), 1);
  EXPECT_TRUE(active("banner"));
  EXPECT_FALSE(active("banner_camera"));
  EXPECT_EQ(text("banner"), "Not enough resources in the deposit");
  EXPECT_EQ(ledger().D_Barrel_S, 5);
  EXPECT_EQ(ledger().D_Crystal_S, 9);
  EXPECT_EQ(stored(101), 0);
  EXPECT_TRUE(active("panel_a"));
  EXPECT_FALSE(gone("shop_a"));
}

TEST_F(ShopTest, LockedElementShowsTheNoticeBeforeAnyLevelTest) {
  // Makes sure the level would refuse this element as well; otherwise the test could not show that
  // the lock is examined first.
  ASSERT_GT(element("shop_c").Need_level_for_Buy, ledger().local_Level);
  tap("shop_c");
  EXPECT_TRUE(active("message_2"));
  EXPECT_FALSE(active("banner"));
  EXPECT_FALSE(active("shared_panel"));
}

TEST_F(ShopTest, TapsAreIgnoredWhileAPanelOrControlIsHeld) {
  // While this is not zero, a tap on an element does nothing at all; the same tap works once it is
  // back to 0.
  ledger().GUI_Check = 1;
  tap("shop_b");  // locked: not even the notice
  tap("shop_a");
  EXPECT_FALSE(active("message_2"));
  EXPECT_FALSE(active("panel_a"));
  ledger().GUI_Check = 0;
  tap("shop_a");
  EXPECT_TRUE(active("panel_a"));
}

// One panel serves several elements, so each opening must replace both its target and its prices.
// The twin costs 3 meteorites and shop_b 5 gold; with both in the deposits, a stale target or
// price would show as the wrong resource spent or the wrong machine opened.
TEST_F(ShopTest, SharedPanelServesTheElementThatOpenedItLast) {
  deposits(0, 0, 3, 5);
  tap("shop_twin");
  ASSERT_TRUE(active("shared_panel"));
  EXPECT_EQ(comp<MultifunctionalBTN>("shared_panel").Sell_Zone, &obj("shop_twin"));
  EXPECT_EQ(text("shared_meteorite"), "3");
  press("shared_close");
  element("shop_b").No_Purchase_Priority = false;  // as if its predecessor were bought
  tap("shop_b");
  EXPECT_EQ(comp<MultifunctionalBTN>("shared_panel").Sell_Zone, &obj("shop_b"));
  EXPECT_EQ(text("shared_gold"), "5");
  EXPECT_EQ(text("shared_meteorite"), "0");
  EXPECT_EQ(text("shared_produces"), "");  // not a machine panel: the line keeps its text
  press("shared_buy");
  EXPECT_EQ(ledger().D_Gold_S, 0);
  EXPECT_EQ(ledger().D_Meteorite_S, 3);
  EXPECT_TRUE(active("machine_b"));
  EXPECT_FALSE(active("machine_twin"));
  EXPECT_EQ(state("shop_c"), State::Available);
}

// A purchase acts at once only on the element that was bought. Others under the same index find
// out when they read the store at the next start.
TEST_F(ShopTest, ElementsSharingAnIndexShareTheirPurchase) {
  tap("shop_twin");
  ledger().Add_Deposit_Meteorite(3);
  press("shared_buy");
  ASSERT_EQ(stored(102), kDoneFlag);
  EXPECT_EQ(state("shop_b"), State::Locked);  // in this scene it waits for its predecessor
  ledger().Restart();
  frames(2);
  // At the next load the other element under 102 counts as bought too.
  EXPECT_TRUE(gone("shop_twin"));
  EXPECT_TRUE(gone("shop_b"));
  EXPECT_TRUE(active("machine_b"));
  EXPECT_EQ(state("shop_a"), State::Available);
  // Its predecessor shop_b counts as bought through the shared index, so shop_c opens although
  // shop_a, the head of the chain, was never bought.
  EXPECT_EQ(state("shop_c"), State::Available);
}

TEST_F(ShopTest, AdvertisementBuysTheElementOneAndAHalfSecondsLaterForNothing) {
  // Seven crystals are short of the price of 10, so a paid purchase would be refused; all four
  // deposits still at 7 at the end show that nothing was charged.
  deposits(7, 7, 7, 7);
  // Advertisements take about a second to load, and the free button does nothing before that.
  ASSERT_TRUE(run_until([&] { return ads().ad_loaded(); }));
  tap("shop_a");
  ASSERT_TRUE(active("panel_a"));
  EXPECT_EQ(ads().Shop_Element, &obj("shop_a"));
  press("panel_a_free");
  ASSERT_EQ(on_screen(), AdFormat::rewarded);
  // The reward must be earned before the advertisement is closed; closing alone unlocks nothing.
  ASSERT_TRUE(engine().ads().earn_reward());
  ASSERT_TRUE(engine().ads().close_current());
  frames(1);  // the reward arrives: the panel goes at once
  EXPECT_FALSE(active("panel_a"));
  tap("shop_a");  // while the unlock is on its way the element takes no tap
  EXPECT_FALSE(active("panel_a"));
  // The delay runs from the frame that delivered the reward: nothing yet at 1.4 seconds,
  // everything after another 0.1.
  seconds(1.4);
  EXPECT_EQ(stored(101), 0);
  EXPECT_FALSE(active("machine_a"));
  seconds(0.1);
  EXPECT_EQ(stored(101), kDoneFlag);
  EXPECT_TRUE(active("machine_a"));
  EXPECT_TRUE(active("canvas_machine_a"));
  EXPECT_EQ(state("shop_b"), State::Available);
  EXPECT_EQ(plays("purchased_sound"), 1);
  EXPECT_EQ(plays("success_audio"), 1);
  for (int GameController::*d : {&GameController::D_Barrel_S, &GameController::D_Crystal_S,
                                 &GameController::D_Meteorite_S, &GameController::D_Gold_S})
    EXPECT_EQ(ledger().*d, 7);
  frames(1);
  EXPECT_TRUE(gone("shop_a"));
  ledger().Restart();
  frames(2);
  EXPECT_TRUE(gone("shop_a"));
  EXPECT_TRUE(active("machine_a"));
}

TEST_F(ShopTest, AdvertisementClosedBeforeItsRewardUnlocksNothing) {
  ASSERT_TRUE(run_until([&] { return ads().ad_loaded(); }));
  tap("shop_a");
  press("panel_a_free");
  ASSERT_EQ(on_screen(), AdFormat::rewarded);
  ASSERT_TRUE(engine().ads().close_current());
  // Longer than the one and a half seconds of the unlock, so a wrongly started one would have
  // finished by now.
  seconds(2);
  EXPECT_TRUE(active("panel_a"));
  EXPECT_EQ(stored(101), 0);
  EXPECT_FALSE(active("machine_a"));
}

TEST_F(ShopTest, NoAdvertisementLoadedMeansTheFreeButtonDoesNothing) {
  tap("shop_a");  // before the first advertisement has loaded
  // A guard on timing: the two frames of the tap must not be enough for an advertisement to load.
  ASSERT_FALSE(ads().ad_loaded());
  press("panel_a_free");
  EXPECT_EQ(on_screen(), std::nullopt);
  seconds(2);
  EXPECT_TRUE(active("panel_a"));
  EXPECT_EQ(stored(101), 0);
}

TEST_F(ShopTest, SharedPanelsFreeButtonReachesItsElementAndASecondUnlockIsIgnored) {
  element("shop_b").No_Purchase_Priority = false;
  tap("shop_b");
  ASSERT_TRUE(active("shared_panel"));
  press("shared_free");
  EXPECT_FALSE(active("shared_panel"));
  obj("shop_b").send_message("PoiFree");  // a second reward while the first is on its way
  tap("shop_twin");  // the shared panel now serves another element
  ASSERT_TRUE(active("shared_panel"));
  // The pending unlock must finish for shop_b without closing the panel, which by now belongs to
  // the twin.
  seconds(1.5);
  EXPECT_TRUE(active("shared_panel"));
  EXPECT_EQ(comp<MultifunctionalBTN>("shared_panel").Sell_Zone, &obj("shop_twin"));
  EXPECT_EQ(stored(102), kDoneFlag);
  EXPECT_TRUE(active("machine_b"));
  EXPECT_EQ(state("shop_c"), State::Available);
  EXPECT_EQ(plays("purchased_sound"), 1);
  // Time enough for a second delayed unlock, had the repeated message started one.
  seconds(2);
  EXPECT_EQ(plays("purchased_sound"), 1);
}

TEST_F(ShopTest, LastElementOfAChainAtNoPriceBuysAndUnlocksNothing) {
  // The element asks for a higher level than the ledger starts with, so this must be raised before
  // the panel will open. No deposits are added, as a price of zero is payable from empty ones.
  ledger().local_Level = 1;
  element("shop_c").No_Purchase_Priority = false;
  tap("shop_c");
  press("shared_buy");
  EXPECT_EQ(stored(103), kDoneFlag);
  EXPECT_TRUE(active("machine_c"));
  EXPECT_EQ(state("shop_twin"), State::Available);
}

TEST_F(ShopTest, ABuyThatArrivesTwiceInOneFramePaysOnce) {
  // Enough for two purchases at 5 and 10, so the second call cannot fail for want of resources. It
  // has to be stopped by the element's own record that it is already bought, which must also hold
  // against the free unlock.
  deposits(10, 20, 0, 0);
  tap("shop_a");
  element("shop_a").Buy();
  element("shop_a").Buy();
  obj("shop_a").send_message("PoiFree");
  EXPECT_EQ(ledger().D_Crystal_S, 10);
  EXPECT_EQ(plays("purchased_sound"), 1);
  seconds(2);
  EXPECT_EQ(plays("purchased_sound"), 1);
}

// Looser than the main menu, which accepts only 777: here 1 and -5 restore the purchase too, and
// the next element opens with it.
TEST_F(ShopTest, AnyNonZeroStoredValueCountsAsBought) {
  for (int value : {1, -5, kDoneFlag}) {
    store().delete_all();
    store().set_int("101", value);
    open_shop();
    EXPECT_TRUE(gone("shop_a")) << value;
    EXPECT_TRUE(active("machine_a")) << value;
    EXPECT_EQ(state("shop_b"), State::Available) << value;
  }
}

TEST_F(ShopTest, CursorTurnsToAHandOverAnElement) {
  Camera* cam = main_camera(world());
  // The pointer works in screen coordinates, so the element's position is projected through the
  // main camera instead of being written as fixed numbers.
  const glm::vec3 s = cam->world_to_screen(obj("shop_a").world_position());
  driver().handle({{"op", "pointer"}, {"screen", {s.x, s.y}}});
  frames(1);
  EXPECT_EQ(engine().ui().cursor().image, "cursorHand");
  // A point near the corner of the screen with no element under it, so the cursor has to change
  // back.
  driver().handle({{"op", "pointer"}, {"screen", {5, 5}}});
  frames(1);
  EXPECT_EQ(engine().ui().cursor().image, "cursorNull");
}

TEST_F(ShopTest, PanelWithAdsOnOpenShowsAnInterstitialEachTimeItOpens) {
  auto& interstitials = comp<BonuS_Controller>("interstitials");
  for (int opening = 0; opening < 2; ++opening) {
    // Showing an advertisement uses it up, so the second opening has to wait for a fresh one.
    ASSERT_TRUE(run_until([&] { return interstitials.ad_loaded(); }));
    tap("shop_twin");
    EXPECT_EQ(on_screen(), AdFormat::interstitial) << opening;
    ASSERT_TRUE(engine().ads().close_current());
    press("shared_close");
    frames(1);
  }
  // With an advertisement ready, an empty screen after the tap means the panel asked for none, not
  // that none was available.
  ASSERT_TRUE(run_until([&] { return interstitials.ad_loaded(); }));
  tap("shop_a");  // its own panel shows none
  EXPECT_EQ(on_screen(), std::nullopt);
}

TEST(ShopDurability, PurchaseSurvivesANewEngineOnTheSameStoreFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("orebase-shop-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    // The store outlives the engine built on it, and both are gone before the file is opened again
    // below.
    auto store = SqliteStore::open(store_path(dir));
    ASSERT_TRUE(store);
    Engine engine(test::progression_config(), *store);
    ASSERT_TRUE(engine.load_scene("shop"));
    engine.frame();
    auto* a = engine.world()->find_id("shop_a")->get<BuyedCheck>();
    auto* g = engine.world()->find_id("ledger")->get<GameController>();
    g->Full_Res();
    // Bought without opening a panel; the purchase needs only the ledger and the element.
    a->Buy();
    engine.frame();
  }
  auto store = SqliteStore::open(store_path(dir));
  ASSERT_TRUE(store);
  // Read before the second engine exists, so the flag can only have come from the file.
  EXPECT_EQ(store->get_int("101"), kDoneFlag);
  Engine engine(test::progression_config(), *store);
  ASSERT_TRUE(engine.load_scene("shop"));
  engine.frame();
  World& w = *engine.world();
  // The element has removed itself within the first frame after the load, so the lookup finds
  // nothing.
  EXPECT_EQ(w.find_id("shop_a"), nullptr);
  EXPECT_TRUE(w.find_id("machine_a")->active_self());
  EXPECT_FALSE(w.find_id("shop_b")->get<BuyedCheck>()->No_Purchase_Priority);
  // Full deposits of 1000 less the price of 10: the payment reached the file together with the
  // purchase.
  EXPECT_EQ(w.find_id("ledger")->get<GameController>()->D_Crystal_S, 990);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ob
