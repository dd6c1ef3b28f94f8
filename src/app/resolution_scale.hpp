#pragma once
// Picks the 3D view's internal resolution from the frame times, to hold the
// frame budget at the highest scale that does:
// - down when frames stay close to the budget (most of the last few; a lone
//   spike is not the view's fault), a step or as far as frames all well over
//   it need;
// - back up where it came from when going down did not make the frames
//   faster (the time is not in the view's pixels), and no lower again there
//   for a while;
// - up a step at a time when the last second was comfortably under the
//   budget, though not straight back to a scale just left for being slow,
//   unless the frames have become much quicker since.
// The UI is not scaled.
#include <array>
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
  static constexpr int kSteps = 9;  // 1, 0.95 ... the floor
  int step() const;
  void go_to(int step);
  double mean_last(size_t frames) const;

  double budget_ms_;
  bool adaptive_ = true;
  float scale_ = 1;
  std::deque<double> recent_;  // the last frames' times
  int since_change_ = 0;       // frames since the scale last changed
  long frame_ = 0;             // frames seen
  // After going down: the step it came from and the mean of the slow run
  // that left it, to judge whether the lower scale is any quicker.
  int came_from_ = -1;
  double came_from_ms_ = 0;
  // Per step: until which frame going down from it is known not to help,
  // and until which frame going back up to it waits (it was left for slow
  // frames).
  std::array<long, kSteps> no_lower_until_{};
  std::array<long, kSteps> no_rise_until_{};
};

}  // namespace ob
