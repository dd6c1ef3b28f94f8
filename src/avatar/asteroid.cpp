#include "avatar/asteroid.hpp"

#include "avatar/pickup.hpp"
#include "production/heavy_machinery.hpp"

namespace ob {

namespace {
// A rock counts 2 on the carried meteorite load, so it is taken up to 18 carried.
const PickupRules kAsteroidRules{
    &ob::GameController::Meteorite_S, 18, 20,  // carried count, taken up to, refused from
    &ob::GameController::Add_Meteorite, 2,     // ledger call on taking, times
    "Thief_Asteroid", "Asteroid_Drone", "Add_Asteroid_S"};
}  // namespace

void Asteroid::on_trigger_enter(GameObject& other) {
  pickup_entered(*this, other, {GameController, Asteroid_S_Red_Anim, Collect}, kAsteroidRules);
}

void Asteroid::on_disable() { pickup_left_play(*this, HeavyMachinery ? &HeavyMachinery->Rock_S : nullptr); }

void Asteroid::on_pointer_enter() { pickup_cursor(*this, cursorHand); }
void Asteroid::on_pointer_exit() { pickup_cursor(*this, cursorNull); }

void Asteroid::reflect(Reflector<Asteroid>& r) {
  r.field("cursorNull", &Asteroid::cursorNull).field("cursorHand", &Asteroid::cursorHand)
      .field("Asteroid_S_Red_Anim", &Asteroid::Asteroid_S_Red_Anim).field("GameController", &Asteroid::GameController)
      .field("HeavyMachinery", &Asteroid::HeavyMachinery).field("Collect", &Asteroid::Collect);
}

OB_REGISTER_COMPONENT(Asteroid)

}  // namespace ob
