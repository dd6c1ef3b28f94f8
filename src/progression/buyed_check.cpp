/*
 * Takes a shop element from available to bought, by payment or by a free unlock, and restores a
 * bought one from the store at start. A tap passes from on_pointer_up to Buy_Check_Data, which
 * fills the panel and registers this element with the objects behind it; Buy or PoiFree then
 * arrives as a separate call. Both routes end in complete_purchase, which stores the flag, opens
 * the next element and destroys this one. bought_ and unlocking_ keep the two routes from both
 * completing.
 */
#include "progression/buyed_check.hpp"

#include "core/run_stats.hpp"
#include "core/save_keys.hpp"
#include "platform/animation.hpp"
#include "platform/engine.hpp"
#include "platform/store.hpp"
#include "platform/ui.hpp"
#include "progression/multifunctional_btn.hpp"
#include "progression/price_corection.hpp"
#include "services/ads_controller.hpp"

namespace ob {

namespace {
void show_or_hide(GameObject* o, bool on) {
  if (o) o->set_active(on);
}

void set_prices(PriceCorection& p, const BuyedCheck& e) {
  p.Barrel_S_Price = e.Needed_Barrel_S;
  p.Crystal_S_Price = e.Needed_Crystal_S;
  p.Meteorite_S_Price = e.Needed_Meteorite_S;
  p.Gold_S_Price = e.Needed_Gold_S;
}
}  // namespace

// ---- restore ----------------------------------------------------------------------------

void BuyedCheck::start() {
  // Any non-zero value counts as bought, not only 777.
  const bool stored = world().store().get_int(purchase_key(Index)) != 0;
  if (stored) {
    bought_ = true;
    show_or_hide(Shop_Element, true);
    show_or_hide(Canvas, true);
    make_next_available();
    world().destroy(&object());  // at the end of the frame; the rest still runs
  }
  if (PriceCorection) {
    set_prices(*PriceCorection, *this);
    PriceCorection->object().send_message("Corection");
  }
  // Each unbought element locks its direct successor. In a chain A, B, C with only A bought, A
  // opens B and B locks C.
  if (!stored) lock_next();
}

void BuyedCheck::make_next_available() {
  if (!Next_Element) return;
  Next_Element->set_material(Black);
  if (auto* rig = Next_Element->get<AnimationRig>()) rig->set_enabled(true);
  if (auto* next = Next_Element->get<BuyedCheck>()) {
    next->No_Purchase_Priority = false;
    if (next->Available_Light) next->Available_Light->set_active(true);
  }
}

// Mirror of make_next_available: material, rig, priority flag and light are switched together, so
// a change to one method needs its counterpart in the other.
void BuyedCheck::lock_next() {
  if (!Next_Element) return;
  Next_Element->set_material(Red);
  if (auto* rig = Next_Element->get<AnimationRig>()) rig->set_enabled(false);
  if (auto* next = Next_Element->get<BuyedCheck>()) {
    next->No_Purchase_Priority = true;
    if (next->Available_Light) next->Available_Light->set_active(false);
  }
}

// ---- pointer ----------------------------------------------------------------------------

void BuyedCheck::on_pointer_enter() {
  if (Engine* e = world().engine()) e->ui().set_cursor(cursorHand, {0, 0});
}

void BuyedCheck::on_pointer_exit() {
  if (Engine* e = world().engine()) e->ui().set_cursor(cursorNull, {0, 0});
}

// A press that began on the element has ended.
void BuyedCheck::on_pointer_up() {
  if (!GameController || GameController->GUI_Check != 0) return;  // a panel or control is open
  // unlocking_ covers the 1.5 seconds before a free unlock completes, bought_ the rest of the
  // frame before the object is destroyed.
  if (bought_ || unlocking_) return;
  if (No_Purchase_Priority) {  // before the level test
    show_or_hide(Message_2, true);
    return;
  }
  Buy_Check_Data();
}

void BuyedCheck::Buy_Check_Data() {
  // GameController is used without a test because on_pointer_up, the only caller, has already
  // returned on null.
  if (GameController->local_Level < Need_level_for_Buy) {
    GameController->Buying_Error();
    return;
  }
  show_or_hide(GUI_Element, true);
  // The advertisement controller rewards the element whose panel opened last.
  if (AdsController && !AdsController->removed()) AdsController->Shop_Element = &object();
  if (!GUI_Element) return;
  if (auto* panel = GUI_Element->get<ob::PriceCorection>()) {
    // The panel's figures are written before the message goes out, so its handler finds this
    // element's values and not those of the element shown before.
    set_prices(*panel, *this);
    panel->Produces = Produces;
    panel->Time_Spawn = Time_Spawn;
  }
  GUI_Element->send_message("Corection");
  // A shared panel's buttons act on Sell_Zone, so it has to point at the element whose panel was
  // opened last.
  if (Multifunctional)
    if (auto* shared = GUI_Element->get<MultifunctionalBTN>()) shared->Sell_Zone = &object();
}

// ---- buying -----------------------------------------------------------------------------

void BuyedCheck::Buy() {
  if (!GameController || bought_ || unlocking_) return;
  ob::GameController& g = *GameController;
  // All four deposits are tested before one is reduced, so a shortage in a single resource takes
  // nothing. With a price of 10 barrels and 5 gold, deposits of 50 and 4 end here untouched; 10
  // and 5 are just enough.
  if (g.D_Barrel_S < Needed_Barrel_S || g.D_Crystal_S < Needed_Crystal_S || g.D_Meteorite_S < Needed_Meteorite_S ||
      g.D_Gold_S < Needed_Gold_S) {
    if (Error_Sound) Error_Sound->play();
    g.Not_Enough_Resources();
    return;
  }
  // The price and the flag commit together: a crash never leaves the price paid and the
  // element not bought.
  SaveBatch batch(world().store());
  // Straight from the deposits: the boost plays no part in a price.
  g.D_Barrel_S -= Needed_Barrel_S;
  g.D_Crystal_S -= Needed_Crystal_S;
  g.D_Meteorite_S -= Needed_Meteorite_S;
  g.D_Gold_S -= Needed_Gold_S;
  g.Save_Data_Post_Buy();
  // Has to run while batch is in scope, since the purchase flag is written inside.
  complete_purchase(true);
}

void BuyedCheck::PoiFree() {
  if (bought_ || unlocking_) return;  // one unlock per element
  // Set before the routine starts, so a second reward during its wait is turned away and Buy
  // cannot charge for an element already being unlocked.
  unlocking_ = true;
  start_routine(Post_PoiFree());
}

Routine BuyedCheck::Post_PoiFree() {
  show_or_hide(GUI_Element, false);
  co_await wait(1.5);
  // The panel closed when the reward came; by now it may serve another element.
  complete_purchase(false);
}

void BuyedCheck::complete_purchase(bool close_panel) {
  // Set first because the object outlives this call until the end of the frame, and a further Buy
  // or PoiFree must find it bought.
  bought_ = true;
  if (RunStats* run = RunStats::of(world())) ++run->bought;
  // Index must be unique among elements: two sharing one would share this key, and buying either
  // would restore both as bought at the next start.
  world().store().set_int(purchase_key(Index), kDoneFlag);
  show_or_hide(Shop_Element, true);
  show_or_hide(Canvas, true);
  if (close_panel) show_or_hide(GUI_Element, false);
  make_next_available();
  if (Purchased_Sound) Purchased_Sound->play();
  world().destroy(&object());
}

void BuyedCheck::reflect(Reflector<BuyedCheck>& r) {
  using B = BuyedCheck;
  // The setter of "bought" does nothing, so the state can be read through reflection but not
  // changed there.
  r.field("Index", &B::Index).field("Shop_Element", &B::Shop_Element).field("GUI_Element", &B::GUI_Element)
      .field("Canvas", &B::Canvas).field("Next_Element", &B::Next_Element)
      .field("Needed_Barrel_S", &B::Needed_Barrel_S).field("Needed_Crystal_S", &B::Needed_Crystal_S)
      .field("Needed_Meteorite_S", &B::Needed_Meteorite_S).field("Needed_Gold_S", &B::Needed_Gold_S)
      .field("GameController", &B::GameController).field("Error_Sound", &B::Error_Sound)
      .field("Purchased_Sound", &B::Purchased_Sound).field("cursorNull", &B::cursorNull)
      .field("cursorHand", &B::cursorHand).field("Need_level_for_Buy", &B::Need_level_for_Buy)
      .field("PriceCorection", &B::PriceCorection).field("Black", &B::Black).field("Red", &B::Red)
      .field("Message_2", &B::Message_2).field("No_Purchase_Priority", &B::No_Purchase_Priority)
      .field("Produces", &B::Produces).field("Time_Spawn", &B::Time_Spawn)
      .field("Multifunctional", &B::Multifunctional).field("AdsController", &B::AdsController)
      .property<bool>("bought", [](const B& b) { return b.bought(); }, [](B&, const bool&) {})
      .field("Available_Light", &B::Available_Light);
  // MultifunctionalBTN sends messages with these two names to its Sell_Zone, so a rename has to be
  // made in both places.
  r.op("Buy", &B::Buy).op("PoiFree", &B::PoiFree);
}

OB_REGISTER_COMPONENT(BuyedCheck)

}  // namespace ob
