/*
 * Runs the shared driller cycle with the meteorite amount and deposit operation.
 */
#include "production/driller_asteroid.hpp"

#include "production/driller_cycle.hpp"

namespace ob {

void Driller_Asteroid::start() {
  start_restarting([this] { return Start_Processing(); });
}

Routine Driller_Asteroid::Start_Processing() {
  // paid_ is passed by reference and lives in the component, so a restarted routine still sees a
  // paid barrel and does not take another.
  return driller_cycle(*this, Add_Asteroid_S, &ob::GameController::Add_Deposit_Meteorite, paid_);
}

void Driller_Asteroid::reflect(Reflector<Driller_Asteroid>& r) {
  using D = Driller_Asteroid;
  r.field("Spawn_Time", &D::Spawn_Time).field("Animator", &D::Animator).field("Spawn_Time_Text", &D::Spawn_Time_Text)
      .field("Add_Asteroid_S", &D::Add_Asteroid_S).field("GameController", &D::GameController)
      .field("Rotate", &D::Rotate);
}

OB_REGISTER_COMPONENT(Driller_Asteroid)

}  // namespace ob
