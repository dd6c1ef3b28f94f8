/*
 * Raises the ledger's transfer flag and starts its transfer routine when the player-tagged object
 * enters, and lowers the flag when it leaves.
 */
#include "avatar/space_station.hpp"

#include "avatar/hover_cursor.hpp"

namespace ob {

void SpaceStation::on_trigger_enter(GameObject& other) {
  if (other.tag != "Player" || !GameController) return;
  // Raised before the call, so the routine finds the flag set from its first step.
  GameController->Transfer_of_Deposits = true;
  GameController->Start_Transfer_of_Deposits();
}

void SpaceStation::on_trigger_exit(GameObject& other) {
  if (other.tag != "Player" || !GameController) return;
  // Leaving only lowers the flag; nothing is called here to stop the routine.
  GameController->Transfer_of_Deposits = false;
}

void SpaceStation::on_pointer_enter() { set_hover_cursor(world(), cursorHand); }
void SpaceStation::on_pointer_exit() { set_hover_cursor(world(), cursorNull); }

void SpaceStation::reflect(Reflector<SpaceStation>& r) {
  r.field("cursorNull", &SpaceStation::cursorNull).field("cursorHand", &SpaceStation::cursorHand)
      .field("GameController", &SpaceStation::GameController);
}

OB_REGISTER_COMPONENT(SpaceStation)

}  // namespace ob
