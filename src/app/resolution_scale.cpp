#include "app/resolution_scale.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ob {

namespace {

// Frames near the budget: the view drops a step when any of the last few is
// above this share of the budget...
constexpr double kHigh = 0.85;
constexpr size_t kHighFrames = 3;
// ... and rises a step when the mean of the last second is below this share.
constexpr double kLow = 0.6;
constexpr size_t kLowFrames = 60;
// Frames a new scale is given before it is judged (the first frames at a new
// size pay for the new target).
constexpr int kSettle = 4;

}  // namespace

void ResolutionScale::set_adaptive(bool on) {
  if (on == adaptive_) return;
  adaptive_ = on;
  scale_ = 1;
  recent_.clear();
  since_change_ = 0;
}

void ResolutionScale::add_frame(double frame_ms) {
  if (!adaptive_) return;
  recent_.push_back(frame_ms);
  if (recent_.size() > kLowFrames) recent_.pop_front();
  if (++since_change_ < kSettle) return;
  const size_t n = recent_.size();
  const size_t last = std::min(n, kHighFrames);
  const auto first = recent_.end() - static_cast<std::ptrdiff_t>(last);
  const double worst = *std::max_element(first, recent_.end());
  if (worst > kHigh * budget_ms_ && scale_ > kFloor) {
    // The fill goes with the pixels, the square of the scale: frames that
    // are all far over the budget drop to about the scale that fits at
    // once, instead of a step every few slow frames; a lone slow frame among
    // quick ones drops one step.
    const double best = *std::min_element(first, recent_.end());
    const float fits = scale_ * static_cast<float>(std::sqrt(kHigh * budget_ms_ / std::max(best, 1e-3)));
    const float stepped = std::floor(fits / kStep + 1e-3f) * kStep;
    scale_ = std::max(kFloor, std::min(scale_ - kStep, stepped));
    since_change_ = 0;
    return;
  }
  if (n < kLowFrames || since_change_ < static_cast<int>(kLowFrames) || scale_ >= 1.f) return;
  const double mean = std::accumulate(recent_.begin(), recent_.end(), 0.0) / static_cast<double>(n);
  if (mean < kLow * budget_ms_) {
    scale_ = std::min(1.f, scale_ + kStep);
    since_change_ = 0;
  }
}

}  // namespace ob
