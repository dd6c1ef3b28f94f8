#include "production/driller_gold.hpp"

#include "production/driller_cycle.hpp"

namespace ob {

void Driller_Gold::start() {
  began_ = true;
  start_routine(Start_Processing());
}

void Driller_Gold::on_enable() {
  if (began_) start_routine(Start_Processing());
}

Routine Driller_Gold::Start_Processing() { return driller_cycle(*this, Add_Gold, &ob::GameController::Add_Deposit_Gold, paid_); }

void Driller_Gold::reflect(Reflector<Driller_Gold>& r) {
  r.field("Spawn_Time", &Driller_Gold::Spawn_Time).field("Animator", &Driller_Gold::Animator)
      .field("Spawn_Time_Text", &Driller_Gold::Spawn_Time_Text).field("Add_Gold", &Driller_Gold::Add_Gold)
      .field("GameController", &Driller_Gold::GameController).field("Rotate", &Driller_Gold::Rotate);
}

OB_REGISTER_COMPONENT(Driller_Gold)

}  // namespace ob
