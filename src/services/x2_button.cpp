/*
 * Each update passes the label, button and idle caption to show_ad_pause, so the pause logic stays
 * there and no boost is granted here.
 */
#include "services/x2_button.hpp"

#include "platform/ui.hpp"
#include "services/ad_pause.hpp"
#include "services/ads_controller.hpp"

namespace ob {

void x2Button::update() {
  show_ad_pause(world(), local_Text, local_Button, "+3 Min");
}

void x2Button::reflect(Reflector<x2Button>& r) {
  using C = x2Button;
  r.field("local_Text", &C::local_Text).field("local_Button", &C::local_Button)
      .field("AdsController", &C::AdsController);
}

OB_REGISTER_COMPONENT(x2Button)

}  // namespace ob
