/*
 * Each update hands the label and button to show_ad_pause and hides Image while that call reports
 * a pause. Image may be left unset; AdsController is exposed but not read here.
 */
#include "services/watch_ads_btn.hpp"

#include "platform/ui.hpp"
#include "services/ad_pause.hpp"
#include "services/ads_controller.hpp"

namespace ob {

void Watch_Ads_BTN::update() {
  const bool paused = show_ad_pause(world(), local_Text, local_Button, "+2");
  if (Image) Image->set_active(!paused);
}

void Watch_Ads_BTN::reflect(Reflector<Watch_Ads_BTN>& r) {
  using C = Watch_Ads_BTN;
  r.field("local_Text", &C::local_Text).field("local_Button", &C::local_Button)
      .field("AdsController", &C::AdsController).field("Image", &C::Image);
}

OB_REGISTER_COMPONENT(Watch_Ads_BTN)

}  // namespace ob
