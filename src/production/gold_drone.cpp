/*
 * Passes the gold drone's start and update to the functions of CollectorDrone, which receive the
 * drone itself and, as a friend, can use its private accessors and flight state.
 */
#include "production/gold_drone.hpp"

namespace ob {

void GoldDrone::start() {
  CollectorDrone::first_run(*this);  // the first trip is free
  restart_with([this] { return CollectorDrone::resumed(*this); });
}

void GoldDrone::update() { CollectorDrone::fly(*this); }

void GoldDrone::reflect(Reflector<GoldDrone>& r) {
  using D = GoldDrone;
  // Goal_Achieved can be read through reflection, but its setter discards the value, so outside
  // writes cannot disturb the flight state.
  r.field("i_Gold_S", &D::i_Gold_S).field("local_Gold_S", &D::local_Gold_S).field("Gold", &D::Gold)
      .field("Deposit", &D::Deposit).field("GameController", &D::GameController).field("Animation", &D::Animation)
      .field("Run", &D::Run).field("Dig", &D::Dig).field("Digging_Audio", &D::Digging_Audio)
      .field("Transfer_Audio", &D::Transfer_Audio).field("local_Text", &D::local_Text)
      .field("Needed_Energy", &D::Needed_Energy).field("Need_Energy_Text", &D::Need_Energy_Text)
      .field("Working_Box", &D::Working_Box).field("Need_Energy", &D::Need_Energy)
      .property<bool>(
          "Goal_Achieved", [](const D& d) { return d.goal_achieved(); }, [](D&, const bool&) {});
}

OB_REGISTER_COMPONENT(GoldDrone)

}  // namespace ob
