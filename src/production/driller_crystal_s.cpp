/*
 * Runs the shared driller cycle with the crystal amount and deposit operation.
 */
#include "production/driller_crystal_s.hpp"

#include "production/driller_cycle.hpp"

namespace ob {

void Driller_Crystal_S::start() {
  start_restarting([this] { return Start_Processing(); });
}

Routine Driller_Crystal_S::Start_Processing() {
  // Add_Crystal_S is passed by reference and read at each payout, so a change made during a cycle
  // already counts when that cycle ends.
  return driller_cycle(*this, Add_Crystal_S, &ob::GameController::Add_Deposit_Crystal_S, paid_);
}

void Driller_Crystal_S::reflect(Reflector<Driller_Crystal_S>& r) {
  using D = Driller_Crystal_S;
  r.field("Spawn_Time", &D::Spawn_Time).field("Animator", &D::Animator).field("Spawn_Time_Text", &D::Spawn_Time_Text)
      .field("Add_Crystal_S", &D::Add_Crystal_S).field("GameController", &D::GameController)
      .field("Rotate", &D::Rotate);
}

OB_REGISTER_COMPONENT(Driller_Crystal_S)

}  // namespace ob
