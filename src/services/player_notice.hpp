#pragma once
// A short line over the game that tells the player an online action did not
// go through (a credit that did not land, an exchange request that failed), or
// confirms one that leaves nothing else to see (a deleted save). It outlives
// scene loads; the newest notice replaces the one showing.
#include "platform/engine.hpp"

#include <string>

namespace ob {

class PlayerNotice final : public EngineService {
 public:
  static constexpr double kSeconds = 4.0;  // real time it stays up

  explicit PlayerNotice(Engine& engine) : engine_(engine) {}
  static PlayerNotice& of(Engine& engine) { return engine.service<PlayerNotice>(); }

  void show(std::string text) {
    text_ = std::move(text);
    until_ = engine_.real_time() + kSeconds;
  }
  // The notice while it is up, else "".
  std::string text() const { return engine_.real_time() < until_ ? text_ : std::string(); }

 private:
  Engine& engine_;
  std::string text_;
  double until_ = -1;
};

}  // namespace ob
