/*
 * Connects the meteorite drone to the shared RouteDrone code, which reaches its private state as a
 * friend: start prepares the first circuit, each update makes a flight step, and pickups report
 * through Add_Asteroid_S.
 */
#include "production/asteroid_drone_2.hpp"

namespace ob {

void Asteroid_Drone_2::start() {
  RouteDrone::first_run(*this);  // waits until its first circuit is paid
  // Passes a lambda, not a routine, so that each call asks for a new one.
  restart_with([this] { return RouteDrone::resumed(*this); });
}

void Asteroid_Drone_2::update() { RouteDrone::fly(*this); }

void Asteroid_Drone_2::Add_Asteroid_S() { RouteDrone::add(*this); }

void Asteroid_Drone_2::reflect(Reflector<Asteroid_Drone_2>& r) {
  using D = Asteroid_Drone_2;
  // The last two properties have empty setters: they can be read by name, but writes are ignored.
  r.field("i_Asteroid_S", &D::i_Asteroid_S).field("local_Asteroid_S", &D::local_Asteroid_S)
      .field("Point_S", &D::Point_S)
      .field("GameController", &D::GameController).field("Transfer_Audio", &D::Transfer_Audio)
      .field("local_Text", &D::local_Text).field("Needed_Energy", &D::Needed_Energy)
      .field("Need_Energy_Text", &D::Need_Energy_Text).field("Working_Box", &D::Working_Box)
      .field("Need_Energy", &D::Need_Energy)
      .property<bool>(
          "Stop_Working", [](const D& d) { return d.stop_working(); }, [](D&, const bool&) {})
      .property<int>(
          "Point_S_Index", [](const D& d) { return d.point_index(); }, [](D&, const int&) {});
  r.op("Add_Asteroid_S", &D::Add_Asteroid_S);
}

OB_REGISTER_COMPONENT(Asteroid_Drone_2)

}  // namespace ob
