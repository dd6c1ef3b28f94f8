/*
 * Loops on a timer, drawing from the barrel pool at the end of each period, while start also
 * enables the thief once the routine is set up.
 */
#include "production/oil_spawn.hpp"

#include "core/pickup_pool.hpp"
#include "production/rate_text.hpp"

namespace ob {

void OilSpawn::start() {
  start_restarting([this] { return Start_Processing(); });
  if (Thief_Teleport) Thief_Teleport->Enable_Thief();
}

Routine OilSpawn::Start_Processing() {
  for (;;) {
    const float period = Spawn_Time;  // a rig's change shows from the next cycle
    if (Animator) Animator->speed = cycle_speed(period);
    co_await wait(period);
    // Reads Spawn_Time again, not period: if it drops from 10 to 8 during the wait, the label
    // already says "1 / 8".
    if (Spawn_Time_Text) Spawn_Time_Text->text = rate_text("1 / ", Spawn_Time);
    pool_draw(world(), Barell_S);
  }
}

void OilSpawn::reflect(Reflector<OilSpawn>& r) {
  r.field("Barell_S", &OilSpawn::Barell_S).field("Spawn_Time", &OilSpawn::Spawn_Time)
      .field("Animator", &OilSpawn::Animator).field("Spawn_Time_Text", &OilSpawn::Spawn_Time_Text)
      .field("Thief_Teleport", &OilSpawn::Thief_Teleport);
}

OB_REGISTER_COMPONENT(OilSpawn)

}  // namespace ob
