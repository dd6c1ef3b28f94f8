#include "production/solar_battery.hpp"

#include "production/rate_text.hpp"

namespace ob {

void SolarBattery::start() {
  start_restarting([this] { return Start_Processing(); });
}

Routine SolarBattery::Start_Processing() {
  for (;;) {
    if (Animator) Animator->speed = cycle_speed(Spawn_Time);
    // Written before the wait, so the label is right from the battery's first frame.
    if (Spawn_Time_Text) Spawn_Time_Text->text = rate_text("1 / ", Spawn_Time);
    co_await wait(Spawn_Time);
    if (GameController) GameController->Add_Energy(1);
  }
}

void SolarBattery::reflect(Reflector<SolarBattery>& r) {
  r.field("Animator", &SolarBattery::Animator).field("Spawn_Time", &SolarBattery::Spawn_Time)
      .field("Spawn_Time_Text", &SolarBattery::Spawn_Time_Text).field("GameController", &SolarBattery::GameController);
}

OB_REGISTER_COMPONENT(SolarBattery)

}  // namespace ob
