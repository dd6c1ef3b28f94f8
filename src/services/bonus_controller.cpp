/*
 * Keeps one interstitial on hand: start requests the first, and each close requests a replacement,
 * then credits through DATABASE.
 */
#include "services/bonus_controller.hpp"

#include "platform/engine.hpp"
#include "services/database.hpp"

namespace ob {

void BonuS_Controller::start() { RequestInterstitial(); }

void BonuS_Controller::on_destroy() { interstitial = Ad(); }

void BonuS_Controller::RequestInterstitial() {
  Engine* engine = world().engine();
  if (!engine) return;
  AdCallbacks callbacks;
  callbacks.closed = [this] { HandleOnAdClosed(); };
  interstitial = load_ad(*engine, OREBASE_INTERSTITIAL_AD_UNIT, std::move(callbacks));
}

// A call made before loading finishes is dropped, not queued, so nothing appears later on its
// account.
void BonuS_Controller::Show_Interstitial() {
  if (interstitial.is_loaded()) interstitial.show();
}

void BonuS_Controller::HandleOnAdClosed() {
  if (removed()) return;
  // Runs even when no DATABASE can take the credit, so later shows still have an advertisement.
  RequestInterstitial();
  if (DATABASE && !DATABASE->removed()) DATABASE->FS();
}

void BonuS_Controller::reflect(Reflector<BonuS_Controller>& r) {
  using B = BonuS_Controller;
  // Read-only: the setter discards what is written.
  r.property<bool>(
       "interstitial", [](const B& b) { return b.ad_loaded(); }, [](B&, const bool&) {})
      .field("DATABASE", &B::DATABASE);
  r.op("Show_Interstitial", &B::Show_Interstitial);
}

OB_REGISTER_COMPONENT(BonuS_Controller)

}  // namespace ob
