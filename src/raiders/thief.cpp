#include "raiders/thief.hpp"

#include "core/run_stats.hpp"
#include "platform/math.hpp"
#include "raiders/thief_teleport.hpp"

namespace ob {

// ---- appearance and route ------------------------------------------------------------------

void Thief::on_enable() {
  Health = Max_Health;
  Agent = object().get<NavAgent>();
  walk_to(Index);
  refresh_ = invoke_repeating([this] { Refresh_Agent(); }, kRefreshFirst, kRefreshEvery);
}

void Thief::on_disable() { stop_routine(refresh_); }

void Thief::walk_to(int index) {
  if (index < 0 || index >= static_cast<int>(Point_S.size())) return;  // the designer gives a route
  Index = index;
  Target = Point_S[Index];
  Refresh_Agent();
}

// Sent again now and then: a path that a gate or obstacle cut short is planned anew.
void Thief::Refresh_Agent() {
  if (Agent && Target) Agent->set_destination(Target->world_position());
}

void Thief::update() {
  if (!Target || math::distance(Target->world_position(), object().world_position()) > kArrival) return;
  if (Index < static_cast<int>(Point_S.size()) - 1) {
    walk_to(Index + 1);
    return;
  }
  // End of the route: gone with whatever it carried; the next raid starts at the first point.
  if (RunStats* run = RunStats::of(world())) run->thefts += local_Barrel_S_Index;
  Index = 0;
  Target = nullptr;
  drop_load();
  vanish();
}

// ---- load -----------------------------------------------------------------------------------

void Thief::Add_Barell() {
  // Position 0 stands for empty hands, so n models show at most n - 1 pickups;
  // the pickup is taken from the ground all the same.
  if (local_Barrel_S_Index >= static_cast<int>(Barrel_S.size()) - 1) return;
  ++local_Barrel_S_Index;
  if (GameObject* m = Barrel_S[local_Barrel_S_Index]) m->set_active(true);
}

void Thief::drop_load() {
  for (GameObject* m : Barrel_S)
    if (m) m->set_active(false);
  local_Barrel_S_Index = 0;
}

void Thief::vanish() {
  if (Thief_Teleport) Thief_Teleport->i_Play_Time_Out();
  object().set_active(false);
}

// ---- turret fire -----------------------------------------------------------------------------

void Thief::Damage() {
  // A thief out of play takes no fire: a second turret's shot in the frame of
  // death must not kill it (and respawn it) twice.
  if (!object().active_in_hierarchy()) return;
  Health -= time().delta;
  if (Health > 0) return;
  if (Turret) Turret->send_message("Stop_Shooting");
  die();
}

void Thief::die() {
  if (RunStats* run = RunStats::of(world())) ++run->stopped;
  drop_load();
  if (Thief_Dead_Template)
    world().instantiate(*Thief_Dead_Template, object().world_position(), object().world_rotation());
  // Index stays: the next raid resumes at the point it was walking to.
  if (toTeleport) {
    if (Agent)
      Agent->warp(toTeleport->world_position());
    else
      object().set_world_position(toTeleport->world_position());
  }
  vanish();
}

void Thief::reflect(Reflector<Thief>& r) {
  r.field("Point_S", &Thief::Point_S)
      .field("Barrel_S", &Thief::Barrel_S)
      .field("Thief_Teleport", &Thief::Thief_Teleport)
      .field("Thief_Dead_Template", &Thief::Thief_Dead_Template)
      .field("toTeleport", &Thief::toTeleport)
      .field("Health", &Thief::Health)
      .field("Max_Health", &Thief::Max_Health)
      .field("Turret", &Thief::Turret)
      .op("Add_Barell", &Thief::Add_Barell)
      .op("Damage", &Thief::Damage);
}

OB_REGISTER_COMPONENT(Thief)

}  // namespace ob
