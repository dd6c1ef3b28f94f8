#include "raiders/turret.hpp"

#include "raiders/thief.hpp"

namespace ob {

void Turret::start() {
  started_ = true;
  if (Animator) Animator->speed = kAnimationSpeed;
  start_routine(Check_Energy(0));
}

// The power routine ends with the object; back in play it resumes where the
// current period would have ended, so a paid period is neither lost nor repeated.
void Turret::on_enable() {
  if (!started_) return;
  const double left = next_check_ - time().time;
  start_routine(Check_Energy(left > 0 ? left : 0.0));
}

// A turret out of play hears no one leave its volume; it lets go now.
void Turret::on_disable() { Stop_Shooting(); }

Routine Turret::Check_Energy(double first_wait) {
  if (first_wait > 0) co_await wait(first_wait);
  for (;;) {
    const bool powered = GameController && GameController->Energy > 0;
    if (powered) GameController->Remove_Energy(1);  // never doubled, whatever the boost
    show_power(powered);
    const double period = powered ? kPoweredPeriod : kRetry;
    next_check_ = time().time + period;
    co_await wait(period);
  }
}

void Turret::show_power(bool on) {
  Working = on;
  if (Working_Box) Working_Box->set_active(on);
  if (Need_Energy) Need_Energy->set_active(!on);
}

// ---- targets ----------------------------------------------------------------------------------

void Turret::on_trigger_enter(GameObject& other) {
  // Power is tested here only: a lock outlives the power that allowed it.
  if (if_Alien || !Working || other.name != "Thief") return;
  Thief* thief = other.get<Thief>();
  if (!thief) return;  // deposit raiders are the paid turret's business
  thief->Turret = &object();
  Target = &other;
  if_Alien = true;
  if (Flash) Flash->set_active(true);
}

void Turret::on_trigger_exit(GameObject& other) {
  if (if_Alien && &other == Target) Stop_Shooting();
}

void Turret::update() {
  if (!if_Alien) return;
  // A thief that escaped at the end of its route, or died naming another
  // turret, only went out of play: the lock ends as for the paid turret.
  if (!Target || !Target->active_in_hierarchy()) {
    Stop_Shooting();
    return;
  }
  Target->send_message("Damage");
  if (if_Alien && Target->active_in_hierarchy()) face(*Target);
}

void Turret::face(const GameObject& target) {
  const glm::vec3 own = object().world_position();
  const glm::vec3 t = target.world_position();
  object().look_at({t.x, own.y, t.z});  // about the vertical axis only
}

void Turret::Stop_Shooting() {
  if_Alien = false;
  if (Flash) Flash->set_active(false);
  // The thief forgets us, so that its death later cannot end a lock on another thief.
  if (Target)
    if (Thief* thief = Target->get<Thief>(); thief && thief->Turret == &object()) thief->Turret = nullptr;
}

void Turret::reflect(Reflector<Turret>& r) {
  r.field("Target", &Turret::Target)
      .field("if_Alien", &Turret::if_Alien)
      .field("Working", &Turret::Working)
      .field("Flash", &Turret::Flash)
      .field("Working_Box", &Turret::Working_Box)
      .field("Need_Energy", &Turret::Need_Energy)
      .field("Animator", &Turret::Animator)
      .field("GameController", &Turret::GameController)
      .op("Stop_Shooting", &Turret::Stop_Shooting);
}

OB_REGISTER_COMPONENT(Turret)

}  // namespace ob
