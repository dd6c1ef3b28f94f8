#include "avatar/barell.hpp"

#include "avatar/pickup.hpp"
#include "production/oil_spawn.hpp"
#include "production/loader.hpp"

namespace ob {

namespace {
const PickupRules kBarrelRules{
    &ob::GameController::Barrel_S, 9, 10,  // carried count, taken up to, refused from
    &ob::GameController::Add_Barrel_S, 1,     // ledger call on taking, times
    "Thief", "Loader", "Add_Barell"};
}  // namespace

void Barell::on_trigger_enter(GameObject& other) {
  // A full loader drives past: the barrel stays for later instead of vanishing uncounted.
  const Loader* loader = other.tag == kBarrelRules.taker_tag ? other.get<Loader>() : nullptr;
  pickup_entered(*this, other, {GameController, Barrel_S_Red_Anim, Collect}, kBarrelRules, !loader || loader->has_room());
}

void Barell::on_disable() { pickup_left_play(*this, OilSpawn ? &OilSpawn->Barell_S : nullptr); }

void Barell::on_pointer_enter() { pickup_cursor(*this, cursorHand); }
void Barell::on_pointer_exit() { pickup_cursor(*this, cursorNull); }

void Barell::reflect(Reflector<Barell>& r) {
  r.field("cursorNull", &Barell::cursorNull).field("cursorHand", &Barell::cursorHand)
      .field("Barrel_S_Red_Anim", &Barell::Barrel_S_Red_Anim).field("GameController", &Barell::GameController)
      .field("OilSpawn", &Barell::OilSpawn).field("Collect", &Barell::Collect);
}

OB_REGISTER_COMPONENT(Barell)

}  // namespace ob
