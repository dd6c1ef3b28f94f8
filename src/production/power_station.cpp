#include "production/power_station.hpp"

#include "production/rate_text.hpp"

namespace ob {

void Power_Station::start() {
  start_restarting([this] { return Start_Processing(); });
}

Routine Power_Station::Start_Processing() {
  for (;;) {
    // A cycle paid before the station was switched off is finished, not paid again.
    if (!paid_) {
      if (!GameController || GameController->D_Barrel_S < 1) {
        if (Animator) Animator->speed = 0;
        start_routine(Time_Out());
        co_return;
      }
      GameController->Multi_Remove_Barrel_S(1);
      paid_ = true;
    }
    if (Animator) Animator->speed = cycle_speed(Spawn_Time);
    co_await wait(Spawn_Time);
    paid_ = false;
    if (GameController) GameController->Add_Energy(2);
  }
}

// Out of oil: look at the deposit again in 2 seconds.
Routine Power_Station::Time_Out() {
  co_await wait(2);
  start_routine(Start_Processing());
}

void Power_Station::reflect(Reflector<Power_Station>& r) {
  r.field("Animator", &Power_Station::Animator).field("Spawn_Time", &Power_Station::Spawn_Time)
      .field("GameController", &Power_Station::GameController);
}

OB_REGISTER_COMPONENT(Power_Station)

}  // namespace ob
