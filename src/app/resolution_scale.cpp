#include "app/resolution_scale.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace ob {

namespace {

// A frame is slow above this share of the budget; the view drops when most
// of the last few are...
constexpr double kHigh = 0.85;
constexpr size_t kHighFrames = 4;
constexpr size_t kSlowNeeded = 3;
// ... and rises a step when the mean of the last second is below this share.
constexpr double kLow = 0.72;
constexpr size_t kLowFrames = 60;
// A mean this far under the budget rises even to a scale left for being slow
// a moment ago: what is drawn has become much lighter.
constexpr double kCalm = 0.6;
// Frames a new scale is given before it is judged (the first frames at a new
// size pay for the new target).
constexpr int kSettle = 4;
// Frames at a lower scale before it is judged, and by how much the mean must
// fall to count as quicker at once. Only frames no quicker at all than the
// slow run that left the higher scale send it back up (a busy machine makes
// frame times noisy: in doubt, the lower scale stays).
constexpr int kJudge = 30;
constexpr double kQuicker = 0.03;
// How long what was learnt about a step holds (the scene and the view change).
constexpr long kRemember = 300;

float scale_of(int step) { return 1.f - static_cast<float>(step) * ResolutionScale::kStep; }

}  // namespace

int ResolutionScale::step() const { return static_cast<int>(std::lround((1.f - scale_) / kStep)); }

void ResolutionScale::go_to(int to) {
  if (to != step()) went_back_ms_ = 0;
  scale_ = scale_of(std::clamp(to, 0, kSteps - 1));
  since_change_ = 0;
}

double ResolutionScale::mean_last(size_t frames) const {
  const size_t n = std::clamp<size_t>(frames, 1, recent_.size());
  return std::accumulate(recent_.end() - static_cast<std::ptrdiff_t>(n), recent_.end(), 0.0) / static_cast<double>(n);
}

void ResolutionScale::set_adaptive(bool on) {
  if (on == adaptive_) return;
  adaptive_ = on;
  scale_ = 1;
  recent_.clear();
  since_change_ = 0;
  came_from_ = -1;
  went_back_ms_ = 0;
  no_lower_until_.fill(0);
  no_rise_until_.fill(0);
}

void ResolutionScale::add_frame(double frame_ms) {
  if (!adaptive_) return;
  ++frame_;
  recent_.push_back(frame_ms);
  if (recent_.size() > kLowFrames) recent_.pop_front();
  if (++since_change_ < kSettle) return;
  const int now = step();

  // Went down: if the frames are no quicker, the time is not in the view's
  // pixels, so the higher scale costs nothing. Back up, and stay. Clearly
  // quicker frames settle it at once; otherwise it holds until judged.
  if (came_from_ >= 0) {
    const int judged = since_change_ - kSettle + 1;
    const double mean = mean_last(static_cast<size_t>(judged));
    const bool quicker = mean < (1.0 - kQuicker) * came_from_ms_;
    if (quicker && judged >= static_cast<int>(kHighFrames)) {
      came_from_ = -1;
    } else if (judged >= kJudge && mean < came_from_ms_) {
      came_from_ = -1;  // a little quicker: it stays
    } else if (judged >= kJudge) {
      no_lower_until_[static_cast<size_t>(came_from_)] = frame_ + kRemember;
      no_rise_until_[static_cast<size_t>(came_from_)] = 0;
      const int from = came_from_;
      came_from_ = -1;
      go_to(from);
      went_back_ms_ = mean;
      return;
    } else {
      return;
    }
  }
  // Back up: a higher scale clearly slower than the lower one was means the
  // run that left it was quick by chance. Going down is allowed again.
  if (went_back_ms_ > 0 && since_change_ >= kSettle + kJudge) {
    if (mean_last(static_cast<size_t>(kJudge)) > (1.0 + kQuicker) * went_back_ms_)
      no_lower_until_[static_cast<size_t>(now)] = 0;
    went_back_ms_ = 0;
  }

  const size_t n = recent_.size();
  const size_t last = std::min(n, kHighFrames);
  const auto first = recent_.end() - static_cast<std::ptrdiff_t>(last);
  const double mark = kHigh * budget_ms_;
  const size_t slow = static_cast<size_t>(std::count_if(first, recent_.end(), [&](double ms) { return ms > mark; }));
  if (slow >= std::min(kSlowNeeded, last) && now < kSteps - 1 && frame_ >= no_lower_until_[static_cast<size_t>(now)]) {
    // The fill goes with the pixels, the square of the scale: frames that
    // are all far over the budget drop to about the scale that fits at
    // once, instead of a step every few slow frames. (Only the slow frames
    // count: a quick one among them says nothing of how slow they are.)
    double best = std::numeric_limits<double>::infinity();
    for (auto f = first; f != recent_.end(); ++f)
      if (*f > mark) best = std::min(best, *f);
    const float fits = scale_ * static_cast<float>(std::sqrt(mark / std::max(best, 1e-3)));
    const int to = std::max(now + 1, static_cast<int>(std::ceil((1.f - fits) / kStep - 1e-3f)));
    // The run that called for it stands for the higher scale now (the
    // frames before it may have been lighter).
    came_from_ = now;
    came_from_ms_ = std::accumulate(first, recent_.end(), 0.0) / static_cast<double>(last);
    no_rise_until_[static_cast<size_t>(now)] = frame_ + kRemember;
    go_to(to);
    return;
  }
  if (n < kLowFrames || since_change_ < static_cast<int>(kLowFrames) || now == 0) return;
  const double mean = std::accumulate(recent_.begin(), recent_.end(), 0.0) / static_cast<double>(n);
  const bool waits = frame_ < no_rise_until_[static_cast<size_t>(now - 1)];
  if (mean < (waits ? kCalm : kLow) * budget_ms_) {
    came_from_ = -1;
    go_to(now - 1);
  }
}

}  // namespace ob
