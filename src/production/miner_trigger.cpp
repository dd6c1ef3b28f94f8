/*
 * Reacts only to objects tagged Miner: it sends Check_Data by name, then activates the other
 * trigger before switching itself off.
 */
#include "production/miner_trigger.hpp"

namespace ob {

void Miner_Trigger::on_trigger_enter(GameObject& other) {
  if (other.tag != "Miner") return;
  other.send_message("Check_Data");
  if (Second_Trigger) Second_Trigger->set_active(true);
  object().set_active(false);
}

void Miner_Trigger::reflect(Reflector<Miner_Trigger>& r) { r.field("Second_Trigger", &Miner_Trigger::Second_Trigger); }

OB_REGISTER_COMPONENT(Miner_Trigger)

}  // namespace ob
