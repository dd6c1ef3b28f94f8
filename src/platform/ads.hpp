#pragma once
// Advertising service: a simulated network serving one rewarded and one
// interstitial unit. Loads take a delay in real time; showing puts the ad "on
// screen", where the front end draws it (a countdown and a close button) and
// headless drivers answer it with earn_reward() or close_current().
//
// Every event reaches its callback through the MainThreadQueue, so at the
// start of a frame. For one showing: opened, then at most one reward_earned
// (rewarded ads only, only if earned before closing), then closed exactly
// once; reward_earned always comes before closed. A dropped Ad handle gets no
// further calls, and nothing is called after the service is destroyed.
//
// What a component holds and asks (an Ad, its callbacks) is in ad_handle.hpp.
#include <optional>
#include <string>

#include "platform/ad_handle.hpp"
#include "platform/main_thread.hpp"

namespace ob {

struct AdSettings {
  double load_delay_s = 1.0;  // real seconds from load() to loaded
  bool fill = true;           // false: every load fails ("no fill")
  std::string reward_type = "Reward";
  double reward_amount = 1;
  // How long a showing lasts on screen: a rewarded ad plays this long before
  // its reward is earned; an interstitial can be closed after its wait.
  double rewarded_seconds = 6.0;
  double interstitial_seconds = 3.0;
  // The service keeps one advertisement per unit loading ahead of any request,
  // and hands it to the next load() of that unit (loaded already, if its delay
  // has passed), so a scene that starts after it finds one ready at once.
  bool keep_one_ready = false;
};

struct AdUnits {
  std::string rewarded;      // normally OREBASE_REWARDED_AD_UNIT
  std::string interstitial;  // normally OREBASE_INTERSTITIAL_AD_UNIT
};

struct ShownAd {
  AdFormat format = AdFormat::rewarded;
  std::string unit;
  double opened_at = 0;  // service clock, real seconds
  double length_s = 0;   // play time (rewarded) or wait before closing (interstitial)
  bool reward_earned = false;
};

class AdService {
 public:
  using Clock = Callback<double()>;  // real seconds, monotonic

  // Without a clock, the steady system clock is used.
  AdService(MainThreadQueue& queue, AdUnits units, AdSettings settings = {}, Clock clock = {});
  ~AdService();
  AdService(const AdService&) = delete;
  AdService& operator=(const AdService&) = delete;

  // Starts loading an advertisement for a unit; the unit decides the format.
  // An unknown unit fails to load.
  Ad load(const std::string& unit, AdCallbacks callbacks);

  // Called once a frame: loads whose delay has passed report their outcome.
  void update();

  // The advertisement on screen, if any.
  std::optional<ShownAd> current() const;
  // The service clock (real seconds) that `ShownAd::opened_at` is read on.
  double now() const;
  // The viewer earns the reward of the rewarded ad on screen; false when
  // there is none, it is an interstitial, or the reward was already earned.
  bool earn_reward();
  // Dismisses the ad on screen; false when there is none.
  bool close_current();

  void set_settings(AdSettings settings);
  const AdSettings& settings() const;

 private:
  detail::AdHome* home_;
};

}  // namespace ob
