/*
 * Steers the astronaut from taps on the world and from the registered go-to operations. Both
 * routes end in walk_to(), which sets the agent's destination and moves the marker there; update()
 * then derives the run animation and the marker's visibility from the distance left. Deposit_S_ID
 * remembers the kind last aimed at, and Add_Deposit_S() uses it to choose the ledger call.
 */
#include "avatar/spaceman.hpp"

#include "avatar/deposits.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/math.hpp"

namespace ob {

void Spaceman::start() {
  hit = SceneRayHit{};
  hit.point = object().world_position();
  navRoute = NavPath{};
}

void Spaceman::update() {
  // Taps are handled before the walk state below, so that state is computed after any new order.
  if (Engine* e = world().engine(); e && e->input().get_button_down("Fire1")) handle_tap(e->input());

  // Walk state, recomputed every frame so a destination set by anyone shows at once.
  if (!Spaceman_NavAgent) return;
  // This is the straight-line distance to the destination, not the length of the route around
  // obstacles.
  const float left = math::distance(Spaceman_NavAgent->destination(), object().world_position());
  const bool walking = left > kArrived;
  if (Anim) Anim->set_bool("Run", walking);
  if (destination_Point) destination_Point->set_active(walking);
}

void Spaceman::handle_tap(const InputState& in) {
  if (GameController && GameController->GUI_Check != 0) return;  // an overlay or a held control
  // A press on a widget is the widget's, not a tap on the world behind it.
  if (!in.pointer_in_world) return;
  const SceneRayHit h = screen_hit(world(), in.pointer, kTapReach);
  if (!h.object) return;
  // Stored only once something was struck, so a tap into empty space keeps the previous hit.
  hit = h;

  const std::string& tag = hit.object->tag;
  if (tag == "Clickable") {
    if (path_is_complete(hit.point)) walk_to(hit.point);
  } else if (tag == CrystalDeposits::kind || tag == MeteoriteDeposits::kind || tag == GoldDeposits::kind) {
    // The walk goes to the deposit's own destination point rather than to the spot tapped. Without
    // such a point neither the walk nor the remembered kind changes.
    if (GameObject* point = deposit_point(*hit.object)) {
      walk_to(point->world_position());
      Deposit_S_ID = tag;
    }
  }
  // Sounds for any object struck, even when the tap led to no walk.
  click();
}

// Only ground reachable all the way is accepted; a partial path refuses the tap.
bool Spaceman::path_is_complete(glm::vec3 point) {
  if (!Spaceman_NavAgent) return false;
  // navRoute receives the computed path; the walk itself starts only in walk_to().
  return Spaceman_NavAgent->calculate_path(point, navRoute) == PathStatus::Complete;
}

GameObject* Spaceman::deposit_point(const GameObject& deposit) const {
  const std::string& tag = deposit.tag;
  if (tag == CrystalDeposits::kind) {
    // The tag selects which component to look for, and an object tagged as a deposit but lacking
    // that component yields null.
    if (auto* d = deposit.get<CrystalDeposits>()) return d->destination_Point;
  } else if (tag == MeteoriteDeposits::kind) {
    if (auto* d = deposit.get<MeteoriteDeposits>()) return d->destination_Point;
  } else if (tag == GoldDeposits::kind) {
    if (auto* d = deposit.get<GoldDeposits>()) return d->destination_Point;
  }
  return nullptr;
}

void Spaceman::walk_to(glm::vec3 point) {
  if (Spaceman_NavAgent) Spaceman_NavAgent->set_destination(point);
  // Only the marker's position changes here; update() shows or hides it.
  if (destination_Point) destination_Point->set_world_position(point);
}

void Spaceman::click() {
  if (Click_Audio) Click_Audio->play();
}

// Point 1 only when strictly nearer; a tie goes to point 2.
void Spaceman::approach(GameObject*& chosen, GameObject* point_1, GameObject* point_2) {
  // With one point missing the other is used whatever its distance, and with both missing chosen
  // becomes null and no walk starts. With both present, distances of 4 and 6 pick point 1, while 5
  // and 5 pick point 2.
  if (!point_1 || !point_2) {
    chosen = point_1 ? point_1 : point_2;
  } else {
    const glm::vec3 me = object().world_position();
    const float d1 = math::distance(me, point_1->world_position());
    const float d2 = math::distance(me, point_2->world_position());
    chosen = d1 < d2 ? point_1 : point_2;
  }
  if (!chosen) return;
  walk_to(chosen->world_position());
  click();
}

void Spaceman::Go_to_Deposit() { approach(toDeposit_Position, toDeposit_Position_1, toDeposit_Position_2); }

void Spaceman::toGold() {
  approach(toGold_Position, toGold_Position_1, toGold_Position_2);
  Deposit_S_ID = GoldDeposits::kind;
}

void Spaceman::toMeteorite() {
  approach(toMeteorite_Position, toMeteorite_Position_1, toMeteorite_Position_2);
  Deposit_S_ID = MeteoriteDeposits::kind;
}

void Spaceman::toCrystal() {
  approach(toCrystal_Position, toCrystal_Position_1, toCrystal_Position_2);
  Deposit_S_ID = CrystalDeposits::kind;
}

void Spaceman::Add_Deposit_S() {
  if (!GameController) return;
  // Each call makes at most one ledger call, and an empty or unknown kind makes none. A dug
  // meteorite therefore adds once, where the rules for a loose rock in asteroid.cpp add twice.
  if (Deposit_S_ID == CrystalDeposits::kind) GameController->Add_Crystal_S();
  else if (Deposit_S_ID == MeteoriteDeposits::kind) GameController->Add_Meteorite();
  else if (Deposit_S_ID == GoldDeposits::kind) GameController->Add_Gold();
}

void Spaceman::Play_Dig_Audio() {
  if (Dig_Audio) Dig_Audio->play();
}

void Spaceman::reflect(Reflector<Spaceman>& r) {
  using S = Spaceman;
  // The chosen points, such as toGold_Position, are not registered; approach() overwrites them on
  // each call.
  r.field("Deposit_S_ID", &S::Deposit_S_ID).field("Anim", &S::Anim).field("Spaceman_NavAgent", &S::Spaceman_NavAgent)
      .field("destination_Point", &S::destination_Point).field("GameController", &S::GameController)
      .field("Dig_Audio", &S::Dig_Audio).field("Click_Audio", &S::Click_Audio)
      .field("toGold_Position_1", &S::toGold_Position_1).field("toGold_Position_2", &S::toGold_Position_2)
      .field("toMeteorite_Position_1", &S::toMeteorite_Position_1)
      .field("toMeteorite_Position_2", &S::toMeteorite_Position_2)
      .field("toCrystal_Position_1", &S::toCrystal_Position_1).field("toCrystal_Position_2", &S::toCrystal_Position_2)
      .field("toDeposit_Position_1", &S::toDeposit_Position_1).field("toDeposit_Position_2", &S::toDeposit_Position_2);
  r.op("Go_to_Deposit", &S::Go_to_Deposit).op("toGold", &S::toGold).op("toMeteorite", &S::toMeteorite)
      .op("toCrystal", &S::toCrystal).op("Add_Deposit_S", &S::Add_Deposit_S).op("Play_Dig_Audio", &S::Play_Dig_Audio);
}

OB_REGISTER_COMPONENT(Spaceman)

}  // namespace ob
