/*
 * Binds the shared driller cycle to gold: the routine is handed this component, Add_Gold, the
 * controller's gold deposit method and paid_, which as a member outlives a single run of the
 * routine.
 */
#include "production/driller_gold.hpp"

#include "production/driller_cycle.hpp"

namespace ob {

void Driller_Gold::start() {
  start_restarting([this] { return Start_Processing(); });
}

Routine Driller_Gold::Start_Processing() {
  return driller_cycle(*this, Add_Gold, &ob::GameController::Add_Deposit_Gold, paid_);
}

void Driller_Gold::reflect(Reflector<Driller_Gold>& r) {
  using D = Driller_Gold;
  r.field("Spawn_Time", &D::Spawn_Time).field("Animator", &D::Animator).field("Spawn_Time_Text", &D::Spawn_Time_Text)
      .field("Add_Gold", &D::Add_Gold).field("GameController", &D::GameController).field("Rotate", &D::Rotate);
}

OB_REGISTER_COMPONENT(Driller_Gold)

}  // namespace ob
