#pragma once
// The two routines the three rock spawners share. Start_Processing pays the
// oil, works one cycle and brings one rock of the pool back into play;
// Check_Space waits while every rock is in play. Each begins the other.
#include "core/game_controller.hpp"
#include "core/pickup_pool.hpp"
#include "production/rate_text.hpp"

namespace ob {

template <class H>
Routine heavy_check_space(H& h, const char* prefix, bool& paid);

// H has the spawners' common fields (Spawn_Time_Text, Animator, Spawn_Time,
// GameController, Oil_Nedded, Need_Oil_Text, Working_Box, Need_Oil, Rock_S).
// `prefix` starts the rate label: what one spawned rock is worth when carried.
// `paid` is true from the payment to the spawn, so that a machine switched off
// mid-cycle finishes the cycle it paid for when it is switched on again.
template <class H>
Routine heavy_start_processing(H& h, const char* prefix, bool& paid) {
  if (!paid) {
    // Short of oil: nothing is taken; a deposit equal to the cost is enough.
    while (!h.GameController || h.GameController->D_Barrel_S < h.Oil_Nedded) {
      if (h.Animator) h.Animator->speed = 0;
      if (h.Need_Oil_Text) h.Need_Oil_Text->text = std::to_string(h.Oil_Nedded);
      if (h.Working_Box) h.Working_Box->set_active(false);
      if (h.Need_Oil) h.Need_Oil->set_active(true);
      co_await wait(3);
    }
    h.GameController->Multi_Remove_Barrel_S(h.Oil_Nedded);
    paid = true;
  }
  if (h.Animator) h.Animator->speed = cycle_speed(h.Spawn_Time);
  if (h.Spawn_Time_Text) h.Spawn_Time_Text->text = rate_text(prefix, h.Spawn_Time);
  if (h.Working_Box) h.Working_Box->set_active(true);
  if (h.Need_Oil) h.Need_Oil->set_active(false);
  co_await wait(h.Spawn_Time);
  paid = false;
  pool_draw(h.world(), h.Rock_S);
  h.start_routine(heavy_check_space(h, prefix, paid));
}

template <class H>
Routine heavy_check_space(H& h, const char* prefix, bool& paid) {
  // Every rock in play: no cycle is paid until one is taken.
  while (h.Rock_S.empty()) {
    if (h.Animator) h.Animator->speed = 0;
    co_await wait(2);
  }
  h.start_routine(heavy_start_processing(h, prefix, paid));
}

}  // namespace ob
