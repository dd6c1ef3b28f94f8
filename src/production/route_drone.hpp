#pragma once
// What the three route drones share: fly a fixed route of points, let the
// loose pickups of its kind give themselves to it, drop the load into the
// deposit at the last point and pay the next circuit's energy. Each drone
// class keeps its own names and its differences: what an item is worth on the
// label and in the deposit, which visual an item shows, the banking operation.
#include "core/game_controller.hpp"
#include "platform/audio.hpp"
#include "platform/math.hpp"
#include "platform/scene.hpp"

#include <string>

namespace ob {

struct RouteDrone {
  static constexpr float kSpeed = 5;  // distance units per second of game time
  static constexpr float kReached = 0.1f;
  enum class Phase { Paying, Flying, Dropping };

  template <class D>
  static void first_run(D& d) {
    d.Stop_Working = true;
    d.Target = point(d, d.Point_S_Index);
    d.start_routine(d.Check_Energy());
  }

  template <class D>
  static GameObject* point(D& d, int index) {
    return index >= 0 && index < static_cast<int>(d.Point_S.size()) ? d.Point_S[static_cast<size_t>(index)]
                                                                     : nullptr;
  }

  // Flight step, every frame.
  template <class D>
  static void fly(D& d) {
    if (d.Stop_Working || !d.Target) return;
    GameObject& self = d.object();
    const glm::vec3 to = d.Target->world_position();
    const glm::vec3 at = self.world_position();
    const float dist = math::distance(at, to);
    if (dist > kReached) {
      self.look_at(to);
      self.set_world_position(at + (to - at) * (math::min(kSpeed * d.time().delta, dist) / dist));
    } else {
      d.Svitch_target();
    }
  }

  template <class D>
  static void advance(D& d) {
    if (d.Point_S_Index >= static_cast<int>(d.Point_S.size()) - 1) {
      d.Stop_Working = true;
      d.start_routine(d.Send_Drop());
    } else {
      ++d.Point_S_Index;
      d.Target = point(d, d.Point_S_Index);
    }
  }

  // One item given by a pickup; may come in any state.
  template <class D>
  static void add(D& d) {
    int& count = d.count();
    ++count;
    if (d.local_Text) d.local_Text->text = std::to_string(d.worth(count));
    auto& visuals = d.visuals();
    if (d.shows_visual(count, static_cast<int>(visuals.size())) && visuals[static_cast<size_t>(count)])
      visuals[static_cast<size_t>(count)]->set_active(true);
  }

  // A drone switched off mid-routine picks the same step up again.
  template <class D>
  static Routine resumed(D& d) {
    if (d.phase_ == Phase::Paying) return d.Check_Energy();
    if (d.phase_ == Phase::Dropping) return back_to_start(d);  // the load is already banked
    return {};
  }

  template <class D>
  static Routine drop(D& d) {
    d.phase_ = Phase::Dropping;
    int& count = d.count();
    if (d.GameController) d.bank(d.worth(count));
    if (d.local_Text) d.local_Text->text = "0";
    count = 0;
    for (GameObject* v : d.visuals())
      if (v) v->set_active(false);
    if (d.Transfer_Audio) d.Transfer_Audio->play();
    co_await wait(1);
    restart_route(d);
  }

  template <class D>
  static Routine back_to_start(D& d) {
    co_await wait(1);
    restart_route(d);
  }

  template <class D>
  static void restart_route(D& d) {
    d.Point_S_Index = 0;
    d.Target = point(d, 0);
    d.start_routine(d.Check_Energy());
  }

  template <class D>
  static Routine check_energy(D& d) {
    d.phase_ = Phase::Paying;
    while (!d.GameController || d.GameController->Energy < d.Needed_Energy) {
      d.Stop_Working = true;
      if (d.Working_Box) d.Working_Box->set_active(false);
      if (d.Need_Energy) d.Need_Energy->set_active(true);
      if (d.Need_Energy_Text) d.Need_Energy_Text->text = std::to_string(d.Needed_Energy);
      co_await wait(3);
    }
    d.GameController->Remove_Energy(d.Needed_Energy);
    d.Stop_Working = false;
    if (d.Working_Box) d.Working_Box->set_active(true);
    if (d.Need_Energy) d.Need_Energy->set_active(false);
    d.phase_ = Phase::Flying;
  }
};

}  // namespace ob
