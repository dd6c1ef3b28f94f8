/*
 * Connects the crystal drone to the shared CollectorDrone code: start aims it at its resource
 * spot, and each update makes a flight step that starts digging or unloading on arrival.
 */
#include "production/crystal_drone.hpp"

namespace ob {

void Crystal_Drone::start() {
  CollectorDrone::first_run(*this);  // the first trip is free
  // resumed chooses the routine from phase_; while flying it returns an empty one, as update does
  // the work then.
  restart_with([this] { return CollectorDrone::resumed(*this); });
}

void Crystal_Drone::update() { CollectorDrone::fly(*this); }

void Crystal_Drone::reflect(Reflector<Crystal_Drone>& r) {
  using D = Crystal_Drone;
  // Goal_Achieved ignores writes, since the flight step relies on it to start only one routine per
  // arrival.
  r.field("i_Crystal_S", &D::i_Crystal_S).field("local_Crystal_S", &D::local_Crystal_S)
      .field("Crystal_S", &D::Crystal_S)
      .field("Deposit", &D::Deposit).field("GameController", &D::GameController).field("Animation", &D::Animation)
      .field("Run", &D::Run).field("Dig", &D::Dig).field("Digging_Audio", &D::Digging_Audio)
      .field("Transfer_Audio", &D::Transfer_Audio).field("local_Text", &D::local_Text)
      .field("Needed_Energy", &D::Needed_Energy).field("Need_Energy_Text", &D::Need_Energy_Text)
      .field("Working_Box", &D::Working_Box).field("Need_Energy", &D::Need_Energy)
      .property<bool>(
          "Goal_Achieved", [](const D& d) { return d.goal_achieved(); }, [](D&, const bool&) {});
}

OB_REGISTER_COMPONENT(Crystal_Drone)

}  // namespace ob
