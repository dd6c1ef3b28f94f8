/*
 * Connects the crystal drone to the shared RouteDrone code: start prepares the first circuit, each
 * update makes a flight step, and Add_Crystal counts in a pickup. The class itself supplies the
 * counter, visuals and deposit operation.
 */
#include "production/crystal_drone_2.hpp"

namespace ob {

void Crystal_Drone_2::start() {
  RouteDrone::first_run(*this);  // waits until its first circuit is paid
  // The lambda builds a new routine on each call, because a finished coroutine cannot be run
  // again.
  restart_with([this] { return RouteDrone::resumed(*this); });
}

void Crystal_Drone_2::update() { RouteDrone::fly(*this); }

void Crystal_Drone_2::Add_Crystal() { RouteDrone::add(*this); }

void Crystal_Drone_2::reflect(Reflector<Crystal_Drone_2>& r) {
  using D = Crystal_Drone_2;
  // Stop_Working and Point_S_Index are exposed for reading only; their setters do nothing.
  r.field("i_Crystal_S", &D::i_Crystal_S).field("local_Crystal_S", &D::local_Crystal_S).field("Point_S", &D::Point_S)
      .field("GameController", &D::GameController).field("Transfer_Audio", &D::Transfer_Audio)
      .field("local_Text", &D::local_Text).field("Needed_Energy", &D::Needed_Energy)
      .field("Need_Energy_Text", &D::Need_Energy_Text).field("Working_Box", &D::Working_Box)
      .field("Need_Energy", &D::Need_Energy)
      .property<bool>(
          "Stop_Working", [](const D& d) { return d.stop_working(); }, [](D&, const bool&) {})
      .property<int>(
          "Point_S_Index", [](const D& d) { return d.point_index(); }, [](D&, const int&) {});
  r.op("Add_Crystal", &D::Add_Crystal);
}

OB_REGISTER_COMPONENT(Crystal_Drone_2)

}  // namespace ob
