/*
 * Runs a loop that spends 1 energy, switches to the working display and waits 20 seconds or,
 * without energy, asks for it and looks again after 2. Removing_Time links the loop with
 * give_back: it records that this component's second is off the field's Spawn_Time, so the second
 * is taken once and returned once.
 */
#include "production/trainning.hpp"

#include "production/oil_spawn.hpp"

namespace ob {

namespace {
void show_object(GameObject* o, bool on) {
  if (o) o->set_active(on);
}
}  // namespace

void Trainning::start() {
  start_restarting([this] { return Check_Data(); });
}

// A rig switched off stops working, so its second goes back to the field
// rather than staying cut for the rest of the scene.
void Trainning::on_disable() { give_back(); }

void Trainning::give_back() {
  // Both the loop and on_disable call this, so a repeated call must not add a second that was
  // never taken.
  if (!Removing_Time) return;
  Removing_Time = false;
  if (OilSpawn) OilSpawn->Spawn_Time += 1;
}

Routine Trainning::Check_Data() {
  for (;;) {
    if (!GameController || GameController->Energy < 1) {
      show_object(Canvas_Working, false);
      show_object(Canvas_Need_Energy, true);
      if (Animator) Animator->set_bool("Run", false);
      give_back();
      co_await wait(2);
    } else {
      GameController->Remove_Energy(1);
      show_object(Canvas_Working, true);
      show_object(Canvas_Need_Energy, false);
      if (Animator) Animator->set_bool("Run", true);
      if (Bar) Bar->speed = 0.05f;
      // Later paid cycles skip this: a Spawn_Time of 10 stays at 9 until give_back restores it.
      if (!Removing_Time) {
        Removing_Time = true;
        if (OilSpawn) OilSpawn->Spawn_Time -= 1;
      }
      co_await wait(20);
    }
  }
}

void Trainning::reflect(Reflector<Trainning>& r) {
  r.field("Animator", &Trainning::Animator).field("Bar", &Trainning::Bar)
      .field("GameController", &Trainning::GameController).field("Canvas_Working", &Trainning::Canvas_Working)
      .field("Canvas_Need_Energy", &Trainning::Canvas_Need_Energy).field("OilSpawn", &Trainning::OilSpawn)
      .property<bool>(
          "Removing_Time", [](const Trainning& t) { return t.removing_time(); }, [](Trainning&, const bool&) {});
}

OB_REGISTER_COMPONENT(Trainning)

}  // namespace ob
