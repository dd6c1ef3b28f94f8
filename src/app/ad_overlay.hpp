#pragma once
// The advertisement on screen as the player sees it: a full-screen simulated
// advertisement with its countdown and a close button. The player is the
// viewer: a rewarded ad that has played to its end earns its reward, a close
// before that ends it with none; an interstitial can be closed once its
// short wait is over.
#include "platform/ads.hpp"

namespace ob {

struct AdScreen {
  bool rewarded = true;
  double left_s = 0;        // until the reward (rewarded) or until it may close
  float progress = 1;       // 0 to 1 of its play time
  bool reward_due = false;  // played to the end, reward not yet earned
  bool can_close = true;
};

AdScreen ad_screen(const ShownAd& ad, double now);

}  // namespace ob
