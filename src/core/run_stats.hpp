#pragma once
// What happened in the level being played, for the summary after its launch:
// game time, machines bought, thefts, thieves stopped and cargo shipped. Kept
// in memory only (it outlives the level's scene so that the end scene can show
// it) and never stored.
#include "platform/engine.hpp"

namespace ob {

class RunStats final : public EngineService {
 public:
  explicit RunStats(Engine&) {}
  static RunStats& of(Engine& engine) { return engine.service<RunStats>(); }
  // Null when the world has no engine (bare worlds in tests).
  static RunStats* of(const World& w) { return w.engine() ? &of(*w.engine()) : nullptr; }

  // A level scene started: everything counts from zero.
  void begin(int level) {
    level_ = level;
    seconds = 0;
    bought = thefts = stopped = shipped = 0;
  }
  bool started() const { return level_ >= 0; }
  int level() const { return level_; }

  double seconds = 0;  // game time since the level started
  int bought = 0;      // machines bought or unlocked free
  int thefts = 0;      // loads taken by thieves: a pickup carried off, a share of a deposit
  int stopped = 0;     // thieves shot down
  int shipped = 0;     // units loaded into the ship

 private:
  int level_ = -1;
};

}  // namespace ob
