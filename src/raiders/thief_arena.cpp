#include "raiders/thief_arena.hpp"

#include "core/run_stats.hpp"
#include "raiders/thief_teleport.hpp"

#include <cstdint>

namespace ob {

void Thief_Arena::on_enable() {
  Health = world().random().range(Min_Max_Health, Max_Max_Health);
  Agent = object().get<NavAgent>();
  go_to(toBase);
  // Once per raider and scene load, not at every raid.
  if (!is_Message_3) {
    is_Message_3 = true;
    if (Money_Controller) Money_Controller->Enable_Message_3();
  }
}

void Thief_Arena::go_to(GameObject* point) {
  if (Agent && point) Agent->set_destination(point->world_position());
}

// Reached the base: a fifth of the first flagged deposit, rounded down, when that is at least 1.
void Thief_Arena::Step_2() {
  if (!object().active_in_hierarchy()) return;
  int* deposit = nullptr;
  void (ob::GameController::*remove)(int) = nullptr;
  if (GameController) {
    if (Thief_Barrell_S) {
      deposit = &GameController->D_Barrel_S;
      remove = &ob::GameController::Multi_Remove_Barrel_S;
    } else if (Thief_Crystal_S) {
      deposit = &GameController->D_Crystal_S;
      remove = &ob::GameController::Remove_Multi_Crystal_S;
    } else if (Thief_Gold) {
      deposit = &GameController->D_Gold_S;
      remove = &ob::GameController::Multi_Remove_Gold;
    } else if (Thief_Asteroid_S) {
      deposit = &GameController->D_Meteorite_S;
      remove = &ob::GameController::Multi_Remove_D_Meteorite_S;
    }
  }
  if (!deposit) {
    // No flag: nothing to steal, and it stays at the base. Without a ledger
    // there is nothing to read, and it walks on.
    if (!GameController) go_to(Step_2_Pos);
    return;
  }
  // Wide arithmetic: the percentage of a huge deposit must not overflow.
  const int64_t a = static_cast<int64_t>(*deposit) * 20;
  go_to(Step_2_Pos);
  if (a < 100) return;
  if (Collect_Sound) Collect_Sound->play();
  if (Drop) Drop->set_active(true);
  (GameController->*remove)(static_cast<int>(a / 100));
  if (RunStats* run = RunStats::of(world())) ++run->thefts;
}

void Thief_Arena::Step_3() {
  if (!object().active_in_hierarchy()) return;
  leave_play();
}

void Thief_Arena::Damage() {
  // Out of play it takes no fire, so a second shot in the frame of death is no second death.
  if (!object().active_in_hierarchy()) return;
  Health -= time().delta;
  if (Health > 0) return;
  // The loot is not given back.
  if (RunStats* run = RunStats::of(world())) ++run->stopped;
  if (Thief_Dead_Template)
    world().instantiate(*Thief_Dead_Template, object().world_position(), object().world_rotation());
  leave_play();
}

void Thief_Arena::leave_play() {
  if (Drop) Drop->set_active(false);
  if (toTeleport) {
    if (Agent)
      Agent->warp(toTeleport->world_position());
    else
      object().set_world_position(toTeleport->world_position());
  }
  if (Thief_Teleport) Thief_Teleport->i_Play_Time_Out();
  object().set_active(false);
}

void Thief_Arena::reflect(Reflector<Thief_Arena>& r) {
  r.field("Drop", &Thief_Arena::Drop)
      .field("Thief_Teleport", &Thief_Arena::Thief_Teleport)
      .field("Thief_Dead_Template", &Thief_Arena::Thief_Dead_Template)
      .field("toBase", &Thief_Arena::toBase)
      .field("toTeleport", &Thief_Arena::toTeleport)
      .field("Step_2_Pos", &Thief_Arena::Step_2_Pos)
      .field("Collect_Sound", &Thief_Arena::Collect_Sound)
      .field("GameController", &Thief_Arena::GameController)
      .field("Thief_Barrell_S", &Thief_Arena::Thief_Barrell_S)
      .field("Thief_Crystal_S", &Thief_Arena::Thief_Crystal_S)
      .field("Thief_Gold", &Thief_Arena::Thief_Gold)
      .field("Thief_Asteroid_S", &Thief_Arena::Thief_Asteroid_S)
      .field("Money_Controller", &Thief_Arena::Money_Controller)
      .field("Health", &Thief_Arena::Health)
      .field("Min_Max_Health", &Thief_Arena::Min_Max_Health)
      .field("Max_Max_Health", &Thief_Arena::Max_Max_Health)
      .op("Step_2", &Thief_Arena::Step_2)
      .op("Step_3", &Thief_Arena::Step_3)
      .op("Damage", &Thief_Arena::Damage);
}

OB_REGISTER_COMPONENT(Thief_Arena)

}  // namespace ob
