/*
 * Records whole-frame and logic times and condenses them on request. add() fills the store and
 * then, with a nonzero window, overwrites the oldest sample; summary() copies the frame times out
 * for percentile(), and describe() formats the result.
 */
#include "app/frame_stats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ob {

void FrameStats::add(double frame_ms, double logic_ms) {
  // Capping logic at the frame's own time keeps its share from exceeding 1.
  const Sample s{frame_ms, std::min(logic_ms, frame_ms)};
  if (window_ == 0 || frames_.size() < window_) {
    frames_.push_back(s);
    return;
  }
  frames_[next_] = s;
  next_ = (next_ + 1) % window_;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  // Ten values at p = 0.5 give rank 5, so index 4. Raising rank 0 to 1 makes p = 0 the smallest
  // value.
  const double rank = std::ceil(std::clamp(p, 0.0, 1.0) * static_cast<double>(values.size()));
  const size_t k = static_cast<size_t>(std::max(rank, 1.0)) - 1;
  std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(k), values.end());
  return values[k];
}

FrameSummary FrameStats::summary() const {
  FrameSummary s;
  s.frames = frames_.size();
  if (frames_.empty()) return s;
  std::vector<double> totals;
  totals.reserve(frames_.size());
  double total = 0, logic = 0;
  for (const auto& f : frames_) {
    totals.push_back(f.frame_ms);
    total += f.frame_ms;
    logic += f.logic_ms;
  }
  s.p50_ms = percentile(totals, 0.5);
  s.p99_ms = percentile(std::move(totals), 0.99);
  s.logic_share = total > 0 ? logic / total : 0;
  return s;
}

std::string describe(const FrameSummary& s) {
  char text[128];
  std::snprintf(text, sizeof text, "frame p50 %.2f ms  p99 %.2f ms  logic %.1f%%  (%zu frames)", s.p50_ms, s.p99_ms,
                100.0 * s.logic_share, s.frames);
  return text;
}

}  // namespace ob
