/*
 * Hands start, update and the Add_Gold_S operation to RouteDrone, passing the drone itself; the
 * bodies here hold no route logic of their own.
 */
#include "production/gold_drone_2.hpp"

namespace ob {

void Gold_Drone_2::start() {
  RouteDrone::first_run(*this);  // waits until its first circuit is paid
  restart_with([this] { return RouteDrone::resumed(*this); });
}

void Gold_Drone_2::update() { RouteDrone::fly(*this); }

void Gold_Drone_2::Add_Gold_S() { RouteDrone::add(*this); }

void Gold_Drone_2::reflect(Reflector<Gold_Drone_2>& r) {
  using D = Gold_Drone_2;
  // Stop_Working and Point_S_Index have setters that ignore their argument, so reflection can
  // report the route's progress but not move it.
  r.field("i_Gold_S", &D::i_Gold_S).field("local_Gold_S", &D::local_Gold_S).field("Point_S", &D::Point_S)
      .field("GameController", &D::GameController).field("Transfer_Audio", &D::Transfer_Audio)
      .field("local_Text", &D::local_Text).field("Needed_Energy", &D::Needed_Energy)
      .field("Need_Energy_Text", &D::Need_Energy_Text).field("Working_Box", &D::Working_Box)
      .field("Need_Energy", &D::Need_Energy)
      .property<bool>(
          "Stop_Working", [](const D& d) { return d.stop_working(); }, [](D&, const bool&) {})
      .property<int>(
          "Point_S_Index", [](const D& d) { return d.point_index(); }, [](D&, const int&) {});
  // Registered under a string name, which must stay the same for callers that reach it by name.
  r.op("Add_Gold_S", &D::Add_Gold_S);
}

OB_REGISTER_COMPONENT(Gold_Drone_2)

}  // namespace ob
