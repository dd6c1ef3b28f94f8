#pragma once
// A small free gift offered 30 seconds after the level starts and after each
// gift taken: barrels into the deposit or energy, followed by an interstitial.
#include "core/game_controller.hpp"
#include "platform/scene.hpp"

namespace ob {

class BonuS_Controller;

class Help final : public Component {
  OB_COMPONENT(Help)
 public:
  ob::GameController* GameController = nullptr;
  GameObject* GUI = nullptr;
  ob::BonuS_Controller* BonuS_Controller = nullptr;

  void start() override;
  void Add_Barrel_S();
  void Add_Energy();

  bool offering() const { return offering_; }
  static void reflect(Reflector<Help>& r);

 private:
  void begin_timer();
  void take_gift();
  Routine Offer_Timer();

  float T = 30;  // the next wait of the offer timer
  RoutineId timer_;
  bool offering_ = false;  // the offer is shown and no gift was taken from it yet
};

}  // namespace ob
