// The tutorial's pages and quests, and the help offer's gifts.
#include "progression_fixture.hpp"

#include "core/resource_kind.hpp"
#include "core/save_keys.hpp"
#include "platform/ads.hpp"
#include "progression/help.hpp"
#include "progression/tutorial.hpp"
#include "services/bonus_controller.hpp"

namespace ob {

namespace {

// Plays the "tutorial" scene through button presses, ledger calls and stepped frames, then checks
// which pages, arrows and gift panel are active. The first tests follow the tutorial: four
// introduction pages, then three quests, each opened by a page's button, marked by an arrow and
// ended by the next page. The later ones time the help offer and count its gifts. The save store
// outlasts a reload by open_level(), which is how a test starts a level with something already
// bought.
class GuidanceTest : public test::ProgressionFixture {
 protected:
  // BoostTimer belongs to the process, not the scene, and gifts are doubled while X2 runs. Zeroing
  // it makes the plain amounts, such as 10 barrels, hold.
  void SetUp() override {
    engine().process().get<BoostTimer>().X2 = 0;
    open_level();
  }
  void open_level() {
    load("tutorial");
    frames(1);
  }
  Tutorial& tutorial() { return comp<Tutorial>("tutorial"); }
  // The one page shown, or -1 when none is.
  int shown_page() {
    // The scan goes on after a hit, so two pages open at once fail the test instead of one hiding
    // the other.
    int shown = -1;
    for (int i = 0; i < 7; ++i)
      if (active("page_" + std::to_string(i))) {
        EXPECT_EQ(shown, -1) << "two pages at once";
        shown = i;
      }
    return shown;
  }
  void through_the_introduction() {
    for (int i = 0; i < 4; ++i) press("page_" + std::to_string(i) + "_button");
  }
  void carry(int crystal, int meteorite, int gold) {
    for (int i = 0; i < crystal; ++i) ledger().Add_Crystal_S();
    for (int i = 0; i < meteorite; ++i) ledger().Add_Meteorite();
    for (int i = 0; i < gold; ++i) ledger().Add_Gold();
  }
  void bank(int crystal, int meteorite, int gold) {
    ledger().Add_Deposit_Crystal_S(crystal);
    ledger().Add_Deposit_Meteorite(meteorite);
    ledger().Add_Deposit_Gold(gold);
  }
};

TEST_F(GuidanceTest, TutorialRunsFromItsFirstPageToItsRemoval) {
  EXPECT_EQ(shown_page(), 0);
  for (int next = 1; next <= 3; ++next) {
    press("page_" + std::to_string(next - 1) + "_button");
    EXPECT_EQ(shown_page(), next);
  }
  press("page_3_button");
  EXPECT_EQ(shown_page(), -1);
  EXPECT_TRUE(active("arrow_1"));

  carry(3, 3, 2);
  frames(1);
  EXPECT_TRUE(active("arrow_1"));  // two gold are not enough
  ledger().Add_Gold();
  frames(1);
  EXPECT_FALSE(active("arrow_1"));
  EXPECT_EQ(shown_page(), 4);

  press("page_4_button");
  EXPECT_EQ(shown_page(), -1);
  EXPECT_TRUE(active("arrow_2"));
  frames(5);
  EXPECT_TRUE(active("arrow_2"));  // carrying is not banking
  bank(3, 3, 3);
  frames(1);
  EXPECT_FALSE(active("arrow_2"));
  EXPECT_EQ(shown_page(), 5);

  press("page_5_button");
  EXPECT_TRUE(active("arrow_3"));
  tap("prime");
  press("prime_buy");
  frames(1);
  EXPECT_FALSE(active("arrow_3"));
  EXPECT_EQ(shown_page(), 6);
  press("page_6_button");
  frames(1);
  EXPECT_TRUE(gone("tutorial"));

  open_level();  // the prime element is bought: no tutorial any more
  EXPECT_TRUE(gone("tutorial"));
}

TEST_F(GuidanceTest, FirstQuestTakesThreeOfEachCarriedOrBanked) {
  struct Case {
    int carried[3];
    int banked[3];
    bool done;
  };
  // One pile has to meet the quest on its own. Two carried crystals fail alone but pass beside 3,
  // 3, 3 banked; in the last row each kind reaches three somewhere, yet neither pile is complete.
  const Case cases[] = {
      {{3, 3, 3}, {0, 0, 0}, true},  {{2, 3, 3}, {0, 0, 0}, false}, {{2, 3, 3}, {3, 3, 3}, true},
      {{0, 0, 0}, {3, 3, 2}, false}, {{3, 3, 0}, {0, 0, 3}, false},  // no mixing of the two
  };
  for (const Case& c : cases) {
    store().delete_all();  // deposits of the case before
    open_level();
    through_the_introduction();
    carry(c.carried[0], c.carried[1], c.carried[2]);
    bank(c.banked[0], c.banked[1], c.banked[2]);
    frames(1);
    EXPECT_EQ(shown_page() == 4, c.done) << c.carried[0] << c.carried[1] << c.carried[2] << " / " << c.banked[0]
                                         << c.banked[1] << c.banked[2];
  }
}

TEST_F(GuidanceTest, QuestsAlreadyMetCompleteInTheirFirstFrame) {
  bank(3, 3, 3);
  ledger().Full_Res();
  through_the_introduction();
  frames(1);
  EXPECT_EQ(shown_page(), 4);
  press("page_4_button");
  frames(1);
  EXPECT_EQ(shown_page(), 5);
  store().set_int(purchase_key(301), kDoneFlag);  // bought before quest 3 opened
  press("page_5_button");
  frames(1);
  EXPECT_EQ(shown_page(), 6);
}

TEST_F(GuidanceTest, OtherFlagValueEndsTheLastQuestButNotTheTutorial) {
  // The value 1 is not kDoneFlag, and the key's two uses treat it differently: at load the
  // tutorial stays, but quest 3 later ends in its first frame.
  store().set_int(purchase_key(301), 1);
  open_level();
  EXPECT_FALSE(gone("tutorial"));
  EXPECT_EQ(shown_page(), 0);
  through_the_introduction();
  bank(3, 3, 3);
  frames(1);
  press("page_4_button");
  frames(1);
  press("page_5_button");
  frames(1);
  EXPECT_EQ(shown_page(), 6);
}

TEST_F(GuidanceTest, ProgressIsNotKeptAcrossALoad) {
  through_the_introduction();
  ASSERT_TRUE(active("arrow_1"));
  open_level();
  EXPECT_EQ(shown_page(), 0);
  EXPECT_FALSE(active("arrow_1"));
}

// ---- the help offer ---------------------------------------------------------------------

TEST_F(GuidanceTest, GiftOfferedAfterThirtySecondsAndAgainThirtyAfterEachGift) {
  // Also closes whatever ad is up, so the second gift is judged by its own ad and not by the first
  // one's.
  auto interstitial_shown = [&] {
    auto shown = engine().ads().current();
    const bool is = shown && shown->format == AdFormat::interstitial;
    if (shown) engine().ads().close_current();
    return is;
  };
  // The two steps pin the offer to the last tenth of a second before 30 s; the same pair further
  // down shows that the next wait counts from the gift.
  seconds(29.9);
  EXPECT_FALSE(active("gift"));
  seconds(0.1);
  ASSERT_TRUE(active("gift"));
  press("gift_barrels");
  EXPECT_EQ(ledger().D_Barrel_S, 10);
  EXPECT_EQ(store().get_int("D_Barrel_S0"), 10);
  EXPECT_FALSE(active("gift"));
  EXPECT_TRUE(interstitial_shown());  // after the gift, not instead of it

  seconds(29.9);
  EXPECT_FALSE(active("gift"));
  seconds(0.1);
  ASSERT_TRUE(active("gift"));
  press("gift_energy");
  EXPECT_EQ(ledger().Energy, 5);
  EXPECT_EQ(store().get_int("Energy0"), 5);
  EXPECT_TRUE(interstitial_shown());
}

TEST_F(GuidanceTest, OpenPanelPutsTheOfferOffInTwoSecondRetries) {
  ledger().GUI_Check = 1;
  seconds(35);  // checks at 30, 32 and 34 s found a panel open
  EXPECT_FALSE(active("gift"));
  ledger().GUI_Check = 0;
  // Closing the panel does not bring the offer by itself: 35.9 s is still too early, and 36.1 s is
  // just past the next check.
  seconds(0.9);
  EXPECT_FALSE(active("gift"));
  seconds(0.2);  // the check at 36 s
  EXPECT_TRUE(active("gift"));
}

TEST_F(GuidanceTest, GiftWithNoInterstitialLoadedIsStillGiven) {
  // Changes only fill, in a copy of the current settings. This has to precede the reload, because
  // the level's controller requests its ad then.
  engine().ads().set_settings([&] {
    AdSettings s = engine().ads().settings();
    s.fill = false;
    return s;
  }());
  open_level();  // the controller's load now fails
  seconds(30);
  ASSERT_FALSE(comp<BonuS_Controller>("interstitials").ad_loaded());
  press("gift_energy");
  EXPECT_EQ(ledger().Energy, 5);
  EXPECT_FALSE(engine().ads().current().has_value());
}

TEST_F(GuidanceTest, GiftDuringTheBoostIsDoubled) {
  seconds(30);
  engine().process().get<BoostTimer>().X2 = 60;
  press("gift_barrels");
  EXPECT_EQ(ledger().D_Barrel_S, 20);
}

TEST_F(GuidanceTest, OneGiftPerOfferAndOneTimerAfterIt) {
  seconds(30);
  auto& help = comp<Help>("help");
  // Called directly, because the first gift closes the panel and takes its buttons away. A timer
  // started by the second call would run out together with the first one's and reopen the panel
  // right after gift_close.
  help.Add_Barrel_S();
  help.Add_Energy();  // a second press that arrives before the panel is gone
  EXPECT_EQ(ledger().D_Barrel_S, 10);
  EXPECT_EQ(ledger().Energy, 0);
  seconds(30);
  EXPECT_TRUE(active("gift"));
  press("gift_close");
  seconds(0.1);
  EXPECT_FALSE(active("gift"));  // one timer: no second offer from it
}

TEST_F(GuidanceTest, OfferClosedWithoutAGiftDoesNotReturnUntilTheNextLoad) {
  seconds(30);
  press("gift_close");
  // Three times the usual wait passes without an offer: closing the panel starts no new timer,
  // whereas a gift or a fresh load does.
  seconds(90);
  EXPECT_FALSE(active("gift"));
  open_level();
  seconds(30);
  EXPECT_TRUE(active("gift"));
}

}  // namespace
}  // namespace ob
