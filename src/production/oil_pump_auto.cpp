/*
 * Repeats one endless timed cycle: set the animation speed, wait, refresh the rate label, credit
 * the barrels. Spawn_Time is read afresh on each pass.
 */
#include "production/oil_pump_auto.hpp"

#include "production/rate_text.hpp"

namespace ob {

void Oil_Pump_Auto::start() {
  start_restarting([this] { return Start_Processing(); });
}

Routine Oil_Pump_Auto::Start_Processing() {
  for (;;) {
    if (Animator) Animator->speed = cycle_speed(Spawn_Time);
    co_await wait(Spawn_Time);
    // The label is first written when a cycle ends; 3 barrels every 2.5 seconds read "3 / 2.5".
    if (Spawn_Time_Text) Spawn_Time_Text->text = rate_text(std::to_string(Add_Barrel_S) + " / ", Spawn_Time);
    if (GameController) GameController->Add_Deposit_D_Barrel_S(Add_Barrel_S);
  }
}

void Oil_Pump_Auto::reflect(Reflector<Oil_Pump_Auto>& r) {
  r.field("Spawn_Time", &Oil_Pump_Auto::Spawn_Time).field("Animator", &Oil_Pump_Auto::Animator)
      .field("Spawn_Time_Text", &Oil_Pump_Auto::Spawn_Time_Text).field("Add_Barrel_S", &Oil_Pump_Auto::Add_Barrel_S)
      .field("GameController", &Oil_Pump_Auto::GameController);
}

OB_REGISTER_COMPONENT(Oil_Pump_Auto)

}  // namespace ob
