#pragma once
// The paid turret: a purchase with money switches it on for Lifetime seconds,
// during which it fires at whatever named "Thief" is in its volume. Its button
// shows the seconds left and a draining fill, and is locked while paid.
#include "core/money_controller.hpp"
#include "platform/audio.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace ob {

class Turret_2 final : public Component {
  OB_COMPONENT(Turret_2)
 public:
  GameObject* Alien = nullptr;
  GameObject* Flash = nullptr;
  float _Time = 0;
  float Lifetime = 0;
  Label* _Time_Text = nullptr;
  ob::Button* Button = nullptr;
  Image* Button_GUI = nullptr;
  int Turret_Price = 0;
  ob::Money_Controller* Money_Controller = nullptr;
  AudioSource* Success_Sound = nullptr;
  AudioSource* Error_Sound = nullptr;

  void on_enable() override;
  void on_disable() override;
  void update() override;
  void on_trigger_enter(GameObject& other) override;
  void on_trigger_exit(GameObject& other) override;

  void Buy_this_Turet();

  static void reflect(Reflector<Turret_2>& r);

 private:
  void face(const GameObject& target);
  void button_state(bool ready);
  Routine Check_Time(double seconds);

  bool purchase_running_ = false;  // between a purchase and the button's return
  double button_back_at_ = 0;      // game time of that return
  double button_left_ = 0;         // what was left of it when the turret went out of play
};

}  // namespace ob
