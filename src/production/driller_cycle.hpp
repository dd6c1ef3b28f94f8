#pragma once
// The working cycle the three drillers share: one deposited barrel per cycle,
// paid when the cycle starts; the driller's amount of its resource when it ends.
#include "core/game_controller.hpp"
#include "production/rate_text.hpp"

namespace ob {

// D has the drillers' common fields (Spawn_Time, Animator, Spawn_Time_Text,
// GameController, Rotate). `amount` is its amount field, `deposit` the
// ledger operation of its resource. `paid` is true from the barrel's payment
// to the payout, so that a driller switched off mid-cycle finishes the cycle
// it paid for when it is switched on again, without paying twice.
template <class D>
Routine driller_cycle(D& d, const int& amount, void (GameController::*deposit)(int), bool& paid) {
  constexpr float kSpin = -350;  // degrees per second about the drill's own z axis
  for (;;) {
    if (!paid) {
      if (!d.GameController || d.GameController->D_Barrel_S < 1) {
        if (d.Animator) d.Animator->speed = 0;
        if (d.Rotate) d.Rotate->Z = 0;
        co_await wait(3);
        continue;
      }
      d.GameController->Multi_Remove_Barrel_S(1);
      paid = true;
    }
    if (d.Animator) d.Animator->speed = cycle_speed(d.Spawn_Time);
    if (d.Rotate) d.Rotate->Z = kSpin;
    co_await wait(d.Spawn_Time);
    if (d.Spawn_Time_Text) d.Spawn_Time_Text->text = rate_text(std::to_string(amount) + " / ", d.Spawn_Time);
    paid = false;
    // Through a local: GCC 12 at -O0 miscompiles ->* applied to a member read
    // through a coroutine's reference parameter.
    if (GameController* ledger = d.GameController) (ledger->*deposit)(amount);
  }
}

}  // namespace ob
