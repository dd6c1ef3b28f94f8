// Frame-time figures: percentiles and the logic's share.
#include "app/frame_stats.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace ob {
namespace {

// The result is a value from the list, never a blend: for four values, 0.5 picks rank 2 of the
// sorted list, giving 2 and not 2.5. An empty list gives 0.
TEST(FrameStatsTest, NearestRankPercentiles) {
  struct Case {
    std::vector<double> values;
    double p, expected;
  };
  const std::vector<Case> cases = {
      {{}, 0.5, 0},
      {{7}, 0.5, 7},
      {{7}, 0.99, 7},
      {{4, 1, 3, 2}, 0.5, 2},
      {{4, 1, 3, 2}, 0.75, 3},
      {{4, 1, 3, 2}, 0.99, 4},
      {{4, 1, 3, 2}, 1.0, 4},
      {{5, 5, 5, 1}, 0.25, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(percentile(c.values, c.p), c.expected) << c.p;
}

TEST(FrameStatsTest, P99FindsTheRareSlowFrames) {
  // 1000 frames of 4 ms, 20 of them stalled at 30 ms: p50 is the common
  // frame and p99 a stall.
  std::vector<double> frames(1000, 4.0);
  // The stalls are 2% of the frames and fill sorted ranks 981 to 1000, so rank 990 is one of them.
  std::fill(frames.begin(), frames.begin() + 20, 30.0);
  std::shuffle(frames.begin(), frames.end(), std::mt19937(3));
  FrameStats s;
  for (double f : frames) s.add(f, 1.0);
  const FrameSummary sum = s.summary();
  EXPECT_EQ(sum.frames, 1000u);
  EXPECT_EQ(sum.p50_ms, 4.0);
  EXPECT_EQ(sum.p99_ms, 30.0);
  const double total = std::accumulate(frames.begin(), frames.end(), 0.0);
  // The share is total logic over total time, 1000 / 4520 or about 0.22, not the mean of the
  // frames' own shares.
  EXPECT_NEAR(sum.logic_share, 1000.0 / total, 1e-12);
}

TEST(FrameStatsTest, WindowKeepsOnlyRecentFrames) {
  FrameStats s(10);
  for (int i = 0; i < 10; ++i) s.add(100, 50);
  // Ten new frames push out all ten slow ones, leaving 5 ms of logic in 20 ms.
  for (int i = 0; i < 10; ++i) s.add(2, 0.5);
  const FrameSummary sum = s.summary();
  EXPECT_EQ(sum.frames, 10u);
  EXPECT_EQ(sum.p99_ms, 2.0);
  EXPECT_DOUBLE_EQ(sum.logic_share, 0.25);
}

TEST(FrameStatsTest, LogicNeverExceedsItsFrame) {
  FrameStats s;
  // Logic longer than its frame counts as the whole frame.
  s.add(2, 5);
  EXPECT_DOUBLE_EQ(s.summary().logic_share, 1.0);
  EXPECT_EQ(FrameStats().summary().logic_share, 0.0);
}

TEST(FrameStatsTest, DescriptionNamesTheFigures) {
  FrameSummary s{600, 8.25, 12.5, 0.125};
  EXPECT_EQ(describe(s), "frame p50 8.25 ms  p99 12.50 ms  logic 12.5%  (600 frames)");
}

}  // namespace
}  // namespace ob
