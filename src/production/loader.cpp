/*
 * Moves an object round the waypoints in Point_S and banks the barrels it gathers. Each update
 * compares the distance to the current target; on arrival the index steps on, or at the last point
 * the cargo is banked and the index returns to 0. Add_Barell only raises the count and shows a
 * piece, so banking takes whatever count stands on arrival.
 */
#include "production/loader.hpp"

#include "platform/math.hpp"

namespace ob {

void Loader::on_enable() {
  Agent = object().get<NavAgent>();
  if (Point_S.empty()) return;
  // The index outlives a disable, so the loader resumes towards the same waypoint unless the list
  // no longer reaches that far.
  if (Point_S_Index < 0 || Point_S_Index >= static_cast<int>(Point_S.size())) Point_S_Index = 0;
  Target = Point_S[static_cast<size_t>(Point_S_Index)];
  head_for_target();
}

void Loader::head_for_target() {
  if (Agent && Target) Agent->set_destination(Target->world_position());
}

void Loader::update() {
  // Target is still null if Point_S was empty on enabling; Shitch_Target must not index an empty
  // list.
  if (!Target) return;
  if (math::distance(Target->world_position(), object().world_position()) <= kReached) Shitch_Target();
}

void Loader::Shitch_Target() {
  const int last = static_cast<int>(Point_S.size()) - 1;
  if (Point_S_Index < last) {
    ++Point_S_Index;
  } else {
    // The unloading point: bank the cargo and start the loop again.
    Point_S_Index = 0;
    // Nothing aboard banks nothing: skipping the call spares a store write, which a
    // loader standing on its only waypoint would otherwise make every frame.
    if (GameController && Barrell_S_Index > 0) GameController->Add_Deposit_D_Barrel_S(Barrell_S_Index);
    Barrell_S_Index = 0;
    for (GameObject* piece : Barrel_S)
      if (piece) piece->set_active(false);
  }
  Target = Point_S[static_cast<size_t>(Point_S_Index)];
  head_for_target();
}

void Loader::Add_Barell() {
  if (Barrell_S_Index > kLastSlot) return;
  // The count before the increment picks the piece: the first barrel shows piece 0. A missing
  // piece still counts.
  if (Barrell_S_Index < static_cast<int>(Barrel_S.size()) && Barrel_S[static_cast<size_t>(Barrell_S_Index)])
    Barrel_S[static_cast<size_t>(Barrell_S_Index)]->set_active(true);
  ++Barrell_S_Index;
}

void Loader::reflect(Reflector<Loader>& r) {
  r.field("Barrel_S", &Loader::Barrel_S).field("Point_S", &Loader::Point_S)
      .field("GameController", &Loader::GameController)
      .property<int>(
          "Barrell_S_Index", [](const Loader& l) { return l.barrels_aboard(); }, [](Loader&, const int&) {})
      .property<int>(
          "Point_S_Index", [](const Loader& l) { return l.point_index(); }, [](Loader&, const int&) {});
  r.op("Add_Barell", &Loader::Add_Barell);
}

OB_REGISTER_COMPONENT(Loader)

}  // namespace ob
