/*
 * Takes the advertisement service through loading, showing, earning and closing on a clock that
 * the tests set by hand. A test asks the service for an `Ad` handle with callbacks that record
 * strings, moves time with `frame` and compares the strings in order. State such as `is_loaded`
 * after a close changes at once, while callbacks wait in the main-thread queue until it is
 * drained, so a check of `events_` comes after a frame. The handle also decides who is told: once
 * it is dropped, its callbacks stay silent.
 */
#include "platform/ads.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ob {
namespace {

constexpr const char* kRewarded = "test-rewarded";
constexpr const char* kInterstitial = "test-interstitial";

class AdServiceTest : public testing::Test {
 protected:
  AdServiceTest() : service_(std::make_unique<AdService>(queue_, AdUnits{kRewarded, kInterstitial}, AdSettings{},
                                                          [this] { return now_; })) {}

  // Callbacks that write each event into `events_`, tagged with `name`.
  AdCallbacks record(const std::string& name) {
    // The name is captured by value because the callbacks run after `record` has returned. The
    // amount is cut to an int, so the default reward is recorded as "Reward:1".
    AdCallbacks callbacks;
    callbacks.loaded = [this, name] { events_.push_back(name + ":loaded"); };
    callbacks.failed_to_load = [this, name](const std::string& why) { events_.push_back(name + ":failed:" + why); };
    callbacks.opened = [this, name] { events_.push_back(name + ":opened"); };
    callbacks.reward_earned = [this, name](const AdReward& reward) {
      events_.push_back(name + ":reward:" + reward.type + ":" + std::to_string(static_cast<int>(reward.amount)));
    };
    callbacks.closed = [this, name] { events_.push_back(name + ":closed"); };
    return callbacks;
  }

  // One frame: the service's pump, then the queue.
  void frame(double now) {
    // `now` is a point in time, not a step, hence the callers' `now_ + 1`. The update comes first
    // so that what it queues is delivered in the same frame.
    now_ = now;
    service_->update();
    queue_.drain();
  }

  Ad loaded(const std::string& unit, const std::string& name) {
    Ad ad = service_->load(unit, record(name));
    // Moves on by just the load delay, then drops the recorded events, so a test sees only what
    // follows loading. The check is an EXPECT because a fatal assertion cannot be used in a
    // function that returns a value.
    frame(now_ + service_->settings().load_delay_s);
    EXPECT_TRUE(ad.is_loaded());
    events_.clear();
    return ad;
  }

  double now_ = 100;
  MainThreadQueue queue_;
  std::vector<std::string> events_;
  // Declared last on purpose: it is built from the queue and its clock reads `now_`, so it must be
  // built after them and destroyed before them.
  std::unique_ptr<AdService> service_;
};

// The clock starts at 100 and the default delay is 1 s, so 100.999 is too early and 101.0 is
// enough.
TEST_F(AdServiceTest, LoadFinishesAfterTheDelayInRealTime) {
  Ad ad = service_->load(kRewarded, record("r"));
  frame(100.999);
  EXPECT_FALSE(ad.is_loaded());
  EXPECT_TRUE(events_.empty());

  now_ = 101.0;
  service_->update();
  EXPECT_FALSE(ad.is_loaded()) << "loaded before its event reached the main thread";
  queue_.drain();
  EXPECT_TRUE(ad.is_loaded());
  EXPECT_EQ(events_, (std::vector<std::string>{"r:loaded"}));

  frame(200);
  EXPECT_EQ(events_.size(), 1u) << "loaded reported twice";
}

TEST_F(AdServiceTest, LoadsFailWithoutFillOrForAnUnknownUnit) {
  AdSettings settings;
  settings.fill = false;
  service_->set_settings(settings);
  Ad unfilled = service_->load(kRewarded, record("r"));
  Ad unknown = service_->load("no-such-unit", record("u"));
  Ad empty = service_->load("", record("e"));
  frame(now_ + 1);
  // The unfilled load was asked for first but is reported last: the failures of the unknown units
  // are ahead of it in the queue.
  EXPECT_EQ(events_, (std::vector<std::string>{"u:failed:unknown ad unit", "e:failed:unknown ad unit",
                                               "r:failed:no fill"}));
  for (Ad* ad : {&unfilled, &unknown, &empty}) {
    EXPECT_FALSE(ad->is_loaded());
    EXPECT_FALSE(ad->show());
  }
  EXPECT_FALSE(service_->current());
}

TEST_F(AdServiceTest, EarnedRewardArrivesBeforeClosed) {
  struct Case {
    const char* name;
    bool frame_between;  // earn and close in separate frames or in one
  };
  for (const Case c : {Case{"same frame", false}, Case{"separate frames", true}}) {
    SCOPED_TRACE(c.name);
    Ad ad = loaded(kRewarded, "r");
    ASSERT_TRUE(ad.show());
    EXPECT_TRUE(events_.empty()) << "events must wait for the next frame";
    frame(now_);
    EXPECT_TRUE(service_->earn_reward());
    EXPECT_FALSE(service_->earn_reward()) << "a reward is earned once per showing";
    // Without this frame the reward and the close wait in the queue together; with it the reward
    // is delivered by itself. The recorded order has to be the same.
    if (c.frame_between) frame(now_ + 5);
    EXPECT_TRUE(service_->close_current());
    frame(now_);
    EXPECT_EQ(events_, (std::vector<std::string>{"r:opened", "r:reward:Reward:1", "r:closed"}));
    events_.clear();
  }
}

TEST_F(AdServiceTest, ClosingEarlyEarnsNothing) {
  Ad ad = loaded(kRewarded, "r");
  ASSERT_TRUE(ad.show());
  EXPECT_TRUE(service_->close_current());
  EXPECT_FALSE(service_->earn_reward());
  EXPECT_FALSE(service_->close_current());
  frame(now_ + 10);
  EXPECT_EQ(events_, (std::vector<std::string>{"r:opened", "r:closed"}));
}

TEST_F(AdServiceTest, InterstitialHasNoReward) {
  Ad ad = loaded(kInterstitial, "i");
  ASSERT_TRUE(ad.show());
  ASSERT_TRUE(service_->current());
  EXPECT_EQ(service_->current()->format, AdFormat::interstitial);
  EXPECT_FALSE(service_->earn_reward());
  EXPECT_TRUE(service_->close_current());
  frame(now_);
  EXPECT_EQ(events_, (std::vector<std::string>{"i:opened", "i:closed"}));
}

TEST_F(AdServiceTest, OnScreenAdDescribesItself) {
  Ad ad = loaded(kRewarded, "r");
  EXPECT_FALSE(service_->current());
  now_ = 123.5;
  ASSERT_TRUE(ad.show());
  const auto shown = service_->current();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->format, AdFormat::rewarded);
  EXPECT_EQ(shown->unit, kRewarded);
  EXPECT_DOUBLE_EQ(shown->opened_at, 123.5);
  EXPECT_FALSE(shown->reward_earned);
  ASSERT_TRUE(service_->earn_reward());
  EXPECT_TRUE(service_->current()->reward_earned);
}

TEST_F(AdServiceTest, AnAdShowsOnceAndOneAtATime) {
  Ad first = loaded(kRewarded, "a");
  Ad second = loaded(kInterstitial, "b");
  ASSERT_TRUE(first.show());
  // `is_loaded` tells whether `show` would work now, so it is false while another ad is up and
  // true again after the close, without a new load. An ad that has been shown is spent.
  EXPECT_FALSE(second.is_loaded()) << "another ad is on screen";
  EXPECT_FALSE(second.show());
  EXPECT_FALSE(first.show());
  ASSERT_TRUE(service_->close_current());
  EXPECT_FALSE(first.is_loaded());
  EXPECT_FALSE(first.show());
  EXPECT_TRUE(second.is_loaded());
  EXPECT_TRUE(second.show());
}

TEST_F(AdServiceTest, DroppedAdReceivesNoFurtherCalls) {
  Ad loading = service_->load(kRewarded, record("loading"));
  loading = Ad();
  Ad shown = loaded(kRewarded, "shown");
  ASSERT_TRUE(shown.show());
  ASSERT_TRUE(service_->earn_reward());
  // The opened and reward events are still queued at this point; dropping the handle must silence
  // them as well as the later close.
  shown = Ad();  // the overlay stays up, but nobody hears from it
  EXPECT_TRUE(service_->current());
  EXPECT_TRUE(service_->close_current());
  frame(now_ + 10);
  // `front()` is evaluated only when the check fails, so it is not called on an empty list.
  EXPECT_TRUE(events_.empty()) << events_.front();
}

TEST_F(AdServiceTest, ClosedHandlerCanReplaceItsOwnAd) {
  // The game's pattern: on closed, drop the ad and load the next one.
  Ad ad;
  int loads = 0;
  // A std::function, since the lambda has to name itself. The closed handler assigns to `ad` while
  // that ad's own callback is running, so the callback must survive the loss of its handle.
  std::function<void()> load_next = [&] {
    AdCallbacks callbacks = record("r");
    callbacks.loaded = [&] { ++loads; };
    callbacks.closed = [&] {
      events_.push_back("closed");
      load_next();
    };
    ad = service_->load(kRewarded, callbacks);
  };
  load_next();
  frame(now_ + 1);
  ASSERT_EQ(loads, 1);
  ASSERT_TRUE(ad.show());
  ASSERT_TRUE(service_->earn_reward());
  ASSERT_TRUE(service_->close_current());
  frame(now_);
  EXPECT_EQ(events_, (std::vector<std::string>{"r:opened", "r:reward:Reward:1", "closed"}));
  EXPECT_FALSE(ad.is_loaded());
  frame(now_ + 1);
  EXPECT_EQ(loads, 2);
  EXPECT_TRUE(ad.is_loaded());
}

TEST_F(AdServiceTest, NothingIsCalledAfterTheServiceIsGone) {
  Ad pending = service_->load(kRewarded, record("p"));
  Ad ad = loaded(kRewarded, "r");
  now_ += 1;
  service_->update();  // `pending` has its loaded event queued
  // The opened event of this showing is still in the queue when the service goes, and the drain
  // below must not deliver it.
  ASSERT_TRUE(ad.show());
  service_.reset();
  queue_.drain();
  EXPECT_TRUE(events_.empty()) << events_.front();
  EXPECT_FALSE(ad.is_loaded());
  EXPECT_FALSE(ad.show());
}  // the handles outlive the service safely

TEST_F(AdServiceTest, RewardFollowsTheSettings) {
  AdSettings settings;
  settings.reward_type = "Rubies";
  settings.reward_amount = 2;
  service_->set_settings(settings);
  Ad ad = loaded(kRewarded, "r");
  ASSERT_TRUE(ad.show());
  ASSERT_TRUE(service_->earn_reward());
  frame(now_);
  EXPECT_EQ(events_, (std::vector<std::string>{"r:opened", "r:reward:Rubies:2"}));
}

// Loading ahead: the service keeps one advertisement per unit loading before
// anyone asks, so a request after the delay finds it loaded; the next request
// gets the one loading behind it; new settings (no fill) replace what loads ahead.
TEST_F(AdServiceTest, AdvertisementsLoadAheadOfTheirRequestWhenAsked) {
  AdSettings ahead;
  ahead.keep_one_ready = true;
  service_->set_settings(ahead);
  // 1.5 s is more than the 1 s delay, so the ad loading ahead is finished before anyone asks for
  // it.
  frame(now_ + 1.5);  // a scene before the one that asks

  Ad first = service_->load(kRewarded, record("first"));
  EXPECT_TRUE(first.is_loaded()) << "ready at once";
  // The handle is loaded from the start, but its callback still waits for the queue.
  frame(now_);
  EXPECT_EQ(events_, std::vector<std::string>{"first:loaded"});
  // The one behind it started loading at that request.
  Ad second = service_->load(kRewarded, record("second"));
  EXPECT_FALSE(second.is_loaded());
  frame(now_ + 1.0);
  EXPECT_TRUE(second.is_loaded());
  // The interstitial unit has its own.
  Ad inter = service_->load(kInterstitial, record("inter"));
  EXPECT_TRUE(inter.is_loaded());
  // A shown one is gone: the next comes from behind it.
  ASSERT_TRUE(first.show());
  EXPECT_TRUE(service_->close_current());
  events_.clear();

  AdSettings no_fill = ahead;
  no_fill.fill = false;
  service_->set_settings(no_fill);
  frame(now_ + 2.0);
  Ad none = service_->load(kRewarded, record("none"));
  // The wait is twice the load delay, so the ad is missing because of the setting and not for lack
  // of time.
  frame(now_ + 2.0);
  EXPECT_FALSE(none.is_loaded()) << "a fill turned off also stops what loaded ahead";

  // Without the setting, every load waits its delay.
  service_->set_settings(AdSettings{});
  frame(now_ + 2.0);
  Ad plain = service_->load(kRewarded, record("plain"));
  EXPECT_FALSE(plain.is_loaded());
}

}  // namespace
}  // namespace ob
