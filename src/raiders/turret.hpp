#pragma once
// The energy turret: 1 energy of the ledger buys 20 seconds of readiness. While
// powered it locks onto a pickup thief entering its volume and fires at it
// every frame until the thief leaves, dies or drops out of play.
#include "core/game_controller.hpp"
#include "platform/animation.hpp"
#include "platform/scene.hpp"

namespace ob {

class Turret final : public Component {
  OB_COMPONENT(Turret)
 public:
  static constexpr double kPoweredPeriod = 20;  // seconds bought by 1 energy
  static constexpr double kRetry = 3;           // seconds between looks for energy
  static constexpr float kAnimationSpeed = 0.05f;

  GameObject* Target = nullptr;
  bool if_Alien = false;
  bool Working = false;
  GameObject* Flash = nullptr;
  GameObject* Working_Box = nullptr;
  GameObject* Need_Energy = nullptr;
  AnimationRig* Animator = nullptr;
  ob::GameController* GameController = nullptr;

  void start() override;
  void on_enable() override;
  void on_disable() override;
  void update() override;
  void on_trigger_enter(GameObject& other) override;
  void on_trigger_exit(GameObject& other) override;

  void Stop_Shooting();

  static void reflect(Reflector<Turret>& r);

 private:
  void show_power(bool on);
  void face(const GameObject& target);
  Routine Check_Energy(double first_wait);

  bool started_ = false;
  double next_check_ = 0;  // game time of the power routine's next look
};

}  // namespace ob
