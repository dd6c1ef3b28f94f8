#include "raiders/turret_2.hpp"

#include "platform/math.hpp"

namespace ob {

namespace {
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kWhite{1, 1, 1, 1};
}  // namespace

// ---- purchase --------------------------------------------------------------------------------

void Turret_2::Buy_this_Turet() {
  // The locked button makes this impossible by hand; a direct call must not
  // stack a second return of the button either.
  if (purchase_running_ || !Money_Controller) return;
  if (Money_Controller->Money < Turret_Price) {
    if (Error_Sound) Error_Sound->play();
    return;
  }
  Money_Controller->Remove_Money(Turret_Price);
  if (Success_Sound) Success_Sound->play();
  _Time += Lifetime;
  button_state(false);
  purchase_running_ = true;
  button_back_at_ = time().time + Lifetime;
  start_routine(Check_Time(Lifetime));
}

Routine Turret_2::Check_Time(double seconds) {
  co_await wait(seconds);
  purchase_running_ = false;
  button_state(true);
}

void Turret_2::button_state(bool ready) {
  if (!Button) return;
  Button->color = ready ? kWhite : kRed;
  Button->interactable = ready;
}

// The countdown stands still while the turret is out of play, and so does the
// wait for the button, whose routine ends with the object.
void Turret_2::on_disable() {
  Alien = nullptr;
  if (Flash) Flash->set_active(false);
  if (purchase_running_) button_left_ = math::max(0.0, button_back_at_ - time().time);
}

void Turret_2::on_enable() {
  if (!purchase_running_) return;
  button_back_at_ = time().time + button_left_;
  start_routine(Check_Time(button_left_));
}

// ---- countdown and fire ------------------------------------------------------------------------

void Turret_2::update() {
  if (_Time > 0) {
    _Time -= time().delta;
    if (_Time_Text) _Time_Text->text = std::to_string(static_cast<long long>(math::trunc(_Time)));
    if (Button_GUI && Lifetime > 0) Button_GUI->fill_amount = _Time / Lifetime;
  } else if (_Time_Text) {
    _Time_Text->text = "0";
  }
  if (Alien && _Time > 0 && Alien->active_in_hierarchy()) {
    face(*Alien);
    if (Flash) Flash->set_active(true);
    Alien->send_message("Damage");
    if (Alien) face(*Alien);
  } else {
    // Without paid time the newcomer is forgotten too: it is shot only after it enters again.
    if (Flash) Flash->set_active(false);
    Alien = nullptr;
  }
}

void Turret_2::face(const GameObject& target) {
  const glm::vec3 own = object().world_position();
  const glm::vec3 t = target.world_position();
  object().look_at({t.x, own.y, t.z});
}

void Turret_2::on_trigger_enter(GameObject& other) {
  if (other.name == "Thief") Alien = &other;  // a newcomer replaces the current one
}

void Turret_2::on_trigger_exit(GameObject& other) {
  if (&other == Alien) Alien = nullptr;
}

void Turret_2::reflect(Reflector<Turret_2>& r) {
  r.field("Alien", &Turret_2::Alien)
      .field("Flash", &Turret_2::Flash)
      .field("_Time", &Turret_2::_Time)
      .field("Lifetime", &Turret_2::Lifetime)
      .field("_Time_Text", &Turret_2::_Time_Text)
      .field("Button", &Turret_2::Button)
      .field("Button_GUI", &Turret_2::Button_GUI)
      .field("Turret_Price", &Turret_2::Turret_Price)
      .field("Money_Controller", &Turret_2::Money_Controller)
      .field("Success_Sound", &Turret_2::Success_Sound)
      .field("Error_Sound", &Turret_2::Error_Sound)
      .op("Buy_this_Turet", &Turret_2::Buy_this_Turet);
}

OB_REGISTER_COMPONENT(Turret_2)

}  // namespace ob
