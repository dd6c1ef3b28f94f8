/*
 * Ties a loose gold piece to the shared pickup helpers, which decide from the rules below who may
 * take it. Once the piece goes inactive, on_disable hands it to its machine's pool.
 */
#include "avatar/gold.hpp"

#include "avatar/pickup.hpp"
#include "production/heavy_machinery_gold.hpp"

namespace ob {

namespace {
// The bounds 14 and 15 touch, so each count leads either to taking or to the spark.
const PickupRules kGoldRules{
    &ob::GameController::Gold_S, 14, 15,  // carried count, taken up to, refused from
    &ob::GameController::Add_Gold, 1,     // ledger call on taking, times
    "Thief_Gold", "Gold_Drone", "Add_Gold_S"};
}  // namespace

void Gold::on_trigger_enter(GameObject& other) {
  // The braces fill PickupParts by position: ledger, warning, collect sound.
  pickup_entered(*this, other, {GameController, Gold_S_Red_Anim, Collect}, kGoldRules);
}

void Gold::on_disable() { pickup_left_play(*this, HeavyMachineryGold ? &HeavyMachineryGold->Rock_S : nullptr); }

void Gold::on_pointer_enter() { pickup_cursor(*this, cursorHand); }
void Gold::on_pointer_exit() { pickup_cursor(*this, cursorNull); }

void Gold::reflect(Reflector<Gold>& r) {
  r.field("cursorNull", &Gold::cursorNull).field("cursorHand", &Gold::cursorHand)
      .field("Gold_S_Red_Anim", &Gold::Gold_S_Red_Anim).field("GameController", &Gold::GameController)
      .field("HeavyMachineryGold", &Gold::HeavyMachineryGold).field("Collect", &Gold::Collect);
}

OB_REGISTER_COMPONENT(Gold)

}  // namespace ob
