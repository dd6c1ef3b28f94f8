#include "progression/price_corection.hpp"

#include "services/ads_controller.hpp"
#include "services/bonus_controller.hpp"

namespace ob {

// Every time the panel opens.
void PriceCorection::on_enable() {
  // Shows one only if it is loaded.
  if (Show_Ads_in_Start && BonuS_Controller && !BonuS_Controller->removed()) BonuS_Controller->Show_Interstitial();
}

void PriceCorection::Corection() {
  if (Barrel_S_Text) Barrel_S_Text->text = std::to_string(Barrel_S_Price);
  if (Crystal_S_Text) Crystal_S_Text->text = std::to_string(Crystal_S_Price);
  if (Meteorite_S_Text) Meteorite_S_Text->text = std::to_string(Meteorite_S_Price);
  if (Gold_S_Text) Gold_S_Text->text = std::to_string(Gold_S_Price);
  if (!isShop) return;  // the produce lines keep whatever they showed
  if (Produces_Text) Produces_Text->text = std::to_string(Produces);
  if (Time_Spawn_Text) Time_Spawn_Text->text = "/ " + std::to_string(Time_Spawn) + " sec";
}

// Shows a rewarded advertisement; the controller unlocks the element whose panel opened last.
void PriceCorection::needFree() {
  if (AdsController && !AdsController->removed()) AdsController->Free_Shop_Element();
}

void PriceCorection::reflect(Reflector<PriceCorection>& r) {
  using P = PriceCorection;
  r.field("Barrel_S_Text", &P::Barrel_S_Text).field("Crystal_S_Text", &P::Crystal_S_Text)
      .field("Meteorite_S_Text", &P::Meteorite_S_Text).field("Gold_S_Text", &P::Gold_S_Text)
      .field("Produces_Text", &P::Produces_Text).field("Time_Spawn_Text", &P::Time_Spawn_Text)
      .field("Barrel_S_Price", &P::Barrel_S_Price).field("Crystal_S_Price", &P::Crystal_S_Price)
      .field("Meteorite_S_Price", &P::Meteorite_S_Price).field("Gold_S_Price", &P::Gold_S_Price)
      .field("Produces", &P::Produces).field("Time_Spawn", &P::Time_Spawn).field("isShop", &P::isShop)
      .field("AdsController", &P::AdsController).field("BonuS_Controller", &P::BonuS_Controller)
      .field("Show_Ads_in_Start", &P::Show_Ads_in_Start);
  r.op("Corection", &P::Corection).op("needFree", &P::needFree);
}

OB_REGISTER_COMPONENT(PriceCorection)

}  // namespace ob
