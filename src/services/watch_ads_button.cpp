/*
 * Each update leaves the label and button to show_ad_pause, passing the idle caption; the
 * component keeps no pause state and ignores the call's result.
 */
#include "services/watch_ads_button.hpp"

#include "platform/ui.hpp"
#include "services/ad_pause.hpp"
#include "services/ads_controller.hpp"

namespace ob {

void WatchAdsButton::update() {
  show_ad_pause(world(), local_Text, local_Button, "Watch ads");
}

void WatchAdsButton::reflect(Reflector<WatchAdsButton>& r) {
  using C = WatchAdsButton;
  r.field("local_Text", &C::local_Text).field("local_Button", &C::local_Button)
      .field("AdsController", &C::AdsController);
}

OB_REGISTER_COMPONENT(WatchAdsButton)

}  // namespace ob
