#pragma once
// Picks the 3D view's internal resolution from the frame times, to hold the
// frame budget: down at once when frames come close to the budget (a step,
// or as far as frames all well over it need), back up a step at a time when
// they stay well under it. The UI is not scaled.
#include <cstddef>
#include <deque>

namespace ob {

class ResolutionScale {
 public:
  static constexpr float kFloor = 0.6f;
  static constexpr float kStep = 0.05f;

  explicit ResolutionScale(double budget_ms = 1000.0 / 60.0) : budget_ms_(budget_ms) {}

  // Off: always 1 (the "full" setting, and pictures that must not depend on
  // the machine's speed).
  void set_adaptive(bool on);
  bool adaptive() const { return adaptive_; }
  // A frame's time, in milliseconds; the scale for the next frame follows.
  void add_frame(double frame_ms);
  float scale() const { return scale_; }

 private:
  double budget_ms_;
  bool adaptive_ = true;
  float scale_ = 1;
  std::deque<double> recent_;  // the last frames' times
  int since_change_ = 0;       // frames since the scale last changed
};

}  // namespace ob
