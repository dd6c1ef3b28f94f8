#pragma once
// What the two collector drones share: fly to the resource spot, dig five items
// one per second, fly to the unloading spot, bank the load, pay the next trip's
// energy and fly back. Each drone class keeps its own names; it gives this code
// its count, its visuals, its resource spot and its banking operation.
#include "core/game_controller.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/math.hpp"
#include "platform/scene.hpp"

#include <string>

namespace ob {

struct CollectorDrone {
  static constexpr float kSpeed = 2;      // distance units per second of game time
  static constexpr float kArrival = 1.0f;
  static constexpr int kLoad = 5;
  enum class Phase { Flying, Digging, Unloading, Paying };

  template <class D>
  static void first_run(D& d) {
    d.Target = d.spot();
  }

  // Flight step, every frame.
  template <class D>
  static void fly(D& d) {
    if (!d.Target || d.Goal_Achieved) return;
    GameObject& self = d.object();
    const glm::vec3 to = d.Target->world_position();
    const glm::vec3 at = self.world_position();
    const float dist = math::distance(at, to);
    if (dist > kArrival) {
      self.look_at(to);
      self.set_world_position(at + (to - at) * (math::min(kSpeed * d.time().delta, dist) / dist));
      return;
    }
    d.Goal_Achieved = true;
    if (d.Target == d.Deposit) {
      d.start_routine(d.Send_Crystal_S());
    } else {
      d.start_routine(d.Load_Crystal_S());
      if (d.Digging_Audio) d.Digging_Audio->play();
    }
  }

  // A drone switched off mid-routine picks the same step up again.
  template <class D>
  static Routine resumed(D& d) {
    switch (d.phase_) {
      case Phase::Digging: return d.Load_Crystal_S();
      case Phase::Unloading: return d.Send_Crystal_S();
      case Phase::Paying: return d.Check_Energy();
      case Phase::Flying: break;
    }
    return {};
  }

  template <class D>
  static void play_clip(D& d, const std::string& clip) {
    if (!d.Animation) return;
    d.Animation->clip = clip;
    d.Animation->play();
  }

  template <class D>
  static Routine load(D& d) {
    d.phase_ = Phase::Digging;
    for (;;) {
      play_clip(d, d.Dig);
      co_await wait(1);
      int& count = d.count();
      if (count >= kLoad) break;
      ++count;
      auto& visuals = d.visuals();
      if (count < static_cast<int>(visuals.size()) && visuals[static_cast<size_t>(count)])
        visuals[static_cast<size_t>(count)]->set_active(true);
      if (d.local_Text) d.local_Text->text = std::to_string(count);
    }
    play_clip(d, d.Run);
    d.Target = d.Deposit;
    d.phase_ = Phase::Flying;
    d.Goal_Achieved = false;
    if (d.Digging_Audio) d.Digging_Audio->stop();
  }

  template <class D>
  static Routine send(D& d) {
    d.phase_ = Phase::Unloading;
    co_await wait(1);
    int& count = d.count();
    if (d.GameController) d.bank(count);
    count = 0;
    if (d.local_Text) d.local_Text->text = "0";
    if (d.Transfer_Audio) d.Transfer_Audio->play();
    for (GameObject* v : d.visuals())
      if (v) v->set_active(false);
    d.Target = d.spot();
    d.start_routine(d.Check_Energy());
  }

  template <class D>
  static Routine check_energy(D& d) {
    d.phase_ = Phase::Paying;
    while (!d.GameController || d.GameController->Energy < d.Needed_Energy) {
      if (d.Working_Box) d.Working_Box->set_active(false);
      if (d.Need_Energy) d.Need_Energy->set_active(true);
      if (d.Need_Energy_Text) d.Need_Energy_Text->text = std::to_string(d.Needed_Energy);
      co_await wait(3);
    }
    d.GameController->Remove_Energy(d.Needed_Energy);
    if (d.Working_Box) d.Working_Box->set_active(true);
    if (d.Need_Energy) d.Need_Energy->set_active(false);
    d.phase_ = Phase::Flying;
    d.Goal_Achieved = false;
  }
};

}  // namespace ob
