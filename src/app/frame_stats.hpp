#pragma once
// Frame-time figures: the median and 99th percentile of whole frames, and the
// share of them spent in the game's logic (Engine::frame).
#include <cstddef>
#include <string>
#include <vector>

namespace ob {

struct FrameSummary {
  size_t frames = 0;
  double p50_ms = 0, p99_ms = 0;
  double logic_share = 0;  // logic time / frame time over the frames counted
};

class FrameStats {
 public:
  // `window`: how many recent frames the overlay figures cover (0: all).
  explicit FrameStats(size_t window = 0) : window_(window) {}

  void add(double frame_ms, double logic_ms);
  FrameSummary summary() const;
  size_t size() const { return frames_.size(); }

 private:
  struct Sample {
    double frame_ms, logic_ms;
  };
  size_t window_;
  size_t next_ = 0;  // ring position once the window is full
  std::vector<Sample> frames_;
};

// Nearest-rank percentile (p in (0, 1]) of unsorted values; 0 when empty.
double percentile(std::vector<double> values, double p);

// "frame p50 4.1 ms  p99 9.8 ms  logic 12%"
std::string describe(const FrameSummary& s);

}  // namespace ob
