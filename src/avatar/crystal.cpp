/*
 * Makes a crystal lying in the level collectable by handing its engine events to the shared pickup
 * helpers. A trigger entry is decided by pickup_entered under the rules below, and going inactive
 * returns the object to the pool of its machine.
 */
#include "avatar/crystal.hpp"

#include "avatar/pickup.hpp"
#include "production/heavy_machinery_cry.hpp"

namespace ob {

namespace {
// At 14 carried the crystal is still taken, at 15 it stays and sparks.
const PickupRules kCrystalRules{
    &ob::GameController::Crystal_S, 14, 15,  // carried count, taken up to, refused from
    &ob::GameController::Add_Crystal_S, 1,     // ledger call on taking, times
    "Thief_Crystal_S", "Crystal_Drone", "Add_Crystal"};
}  // namespace

void Crystal::on_trigger_enter(GameObject& other) {
  pickup_entered(*this, other, {GameController, Crystal_S_Red_Anim, Collect}, kCrystalRules);
}

// Without a machine the pool is null and pickup_left_play does nothing.
void Crystal::on_disable() { pickup_left_play(*this, HeavyMachineryCry ? &HeavyMachineryCry->Rock_S : nullptr); }

void Crystal::on_pointer_enter() { pickup_cursor(*this, cursorHand); }
void Crystal::on_pointer_exit() { pickup_cursor(*this, cursorNull); }

void Crystal::reflect(Reflector<Crystal>& r) {
  r.field("cursorNull", &Crystal::cursorNull).field("cursorHand", &Crystal::cursorHand)
      .field("Crystal_S_Red_Anim", &Crystal::Crystal_S_Red_Anim).field("GameController", &Crystal::GameController)
      .field("HeavyMachineryCry", &Crystal::HeavyMachineryCry).field("Collect", &Crystal::Collect);
}

OB_REGISTER_COMPONENT(Crystal)

}  // namespace ob
