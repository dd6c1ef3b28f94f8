/*
 * Writes a purchase panel's prices into its labels and marks those the deposits can't cover.
 * Corection() is a single pass over the current fields, so the prices must be set before it is
 * called, and a later change to prices or deposits shows only at the next call. Opening the panel
 * and pressing its free button go to the advertisement controllers and leave the labels alone.
 */
#include "progression/price_corection.hpp"

#include "platform/texts.hpp"

#include "core/game_controller.hpp"
#include "services/ads_controller.hpp"
#include "services/bonus_controller.hpp"

namespace ob {

namespace {
// Both colours get written, so a line that was red turns white again once the deposits cover it.
constexpr Color kShortColor{1.f, 0.42f, 0.35f, 1.f};
constexpr Color kPaidColor{1.f, 1.f, 1.f, 1.f};
}  // namespace

// Every time the panel opens.
void PriceCorection::on_enable() {
  // Shows one only if it is loaded.
  if (Show_Ads_in_Start && BonuS_Controller && !BonuS_Controller->removed()) BonuS_Controller->Show_Interstitial();
}

void PriceCorection::Corection() {
  // The prices are written even without a ledger; only the colours and the missing counts below
  // depend on one.
  if (Barrel_S_Text) Barrel_S_Text->text = std::to_string(Barrel_S_Price);
  if (Crystal_S_Text) Crystal_S_Text->text = std::to_string(Crystal_S_Price);
  if (Meteorite_S_Text) Meteorite_S_Text->text = std::to_string(Meteorite_S_Price);
  if (Gold_S_Text) Gold_S_Text->text = std::to_string(Gold_S_Price);
  if (GameController && !GameController->removed()) {
    const ob::GameController& g = *GameController;
    struct Line {
      Label* price;
      Label* missing;
      int have, need;
    };
    // Each row ties a price label and its missing label to one deposit and one price. A mixed-up
    // row would compare a price with the wrong resource.
    const Line lines[] = {{Barrel_S_Text, Barrel_S_Missing_Text, g.D_Barrel_S, Barrel_S_Price},
                          {Crystal_S_Text, Crystal_S_Missing_Text, g.D_Crystal_S, Crystal_S_Price},
                          {Meteorite_S_Text, Meteorite_S_Missing_Text, g.D_Meteorite_S, Meteorite_S_Price},
                          {Gold_S_Text, Gold_S_Missing_Text, g.D_Gold_S, Gold_S_Price}};
    for (const Line& l : lines) {
      // An exact match is enough: 15 held for a price of 15 is not short.
      const bool short_by = l.have < l.need;
      if (l.price) l.price->color = short_by ? kShortColor : kPaidColor;
      // Holding 9 of 15 puts 6 between the two texts. The subtraction is done in long long, so
      // extreme int values can't overflow it. A covered price clears the label, which removes a
      // count left by an earlier pass.
      if (l.missing)
        l.missing->text = short_by ? Missing_Before + std::to_string(static_cast<long long>(l.need) - l.have) + Missing_After
                                   : std::string();
    }
  }
  if (!isShop) return;  // the produce lines keep whatever they showed
  if (Produces_Text) Produces_Text->text = std::to_string(Produces);
  if (Time_Spawn_Text) Time_Spawn_Text->text = with_number(ui_text("/ # sec"), Time_Spawn);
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
      .field("Show_Ads_in_Start", &P::Show_Ads_in_Start).field("GameController", &P::GameController)
      .field("Barrel_S_Missing_Text", &P::Barrel_S_Missing_Text)
      .field("Crystal_S_Missing_Text", &P::Crystal_S_Missing_Text)
      .field("Meteorite_S_Missing_Text", &P::Meteorite_S_Missing_Text)
      .field("Gold_S_Missing_Text", &P::Gold_S_Missing_Text).field("Missing_Before", &P::Missing_Before)
      .field("Missing_After", &P::Missing_After);
  r.op("Corection", &P::Corection).op("needFree", &P::needFree);
}

OB_REGISTER_COMPONENT(PriceCorection)

}  // namespace ob
