// The 3D view's resolution follows the frame times: down at once near the
// budget, back up only after a calm second, never below its floor.
#include "app/resolution_scale.hpp"

#include <gtest/gtest.h>

namespace ob {
namespace {

TEST(ResolutionScaleTest, SlowFramesStepDownToTheFloorAndCalmOnesBringItBack) {
  ResolutionScale r(16.7);
  for (int i = 0; i < 200; ++i) r.add_frame(30);
  EXPECT_FLOAT_EQ(r.scale(), ResolutionScale::kFloor) << "never below the floor";
  float last = r.scale();
  int rises = 0;
  for (int i = 0; i < 2000; ++i) {
    r.add_frame(5);
    EXPECT_GE(r.scale(), last) << "calm frames never lower it";
    if (r.scale() > last) ++rises;
    last = r.scale();
  }
  EXPECT_FLOAT_EQ(r.scale(), 1.f);
  EXPECT_EQ(rises, 8) << "one step at a time";
}

TEST(ResolutionScaleTest, OneSlowFrameDropsAStepAndFramesInBetweenHoldIt) {
  ResolutionScale r(16.7);
  for (int i = 0; i < 100; ++i) r.add_frame(10);
  EXPECT_FLOAT_EQ(r.scale(), 1.f);
  r.add_frame(16);  // close to the budget
  EXPECT_FLOAT_EQ(r.scale(), 1.f - ResolutionScale::kStep);
  // Frames a little under the budget but not calm: it stays where it is.
  for (int i = 0; i < 500; ++i) r.add_frame(12);
  EXPECT_FLOAT_EQ(r.scale(), 1.f - ResolutionScale::kStep);
}

// On a machine where the fill is the frame (its time goes with the square of
// the scale), frames far over the budget drop the scale to what fits in one
// go instead of a step every few slow frames: a slow start or a slower machine
// costs a handful of slow frames, not a stutter of them. A lone slow frame
// among quick ones still costs one step only.
TEST(ResolutionScaleTest, FramesFarOverTheBudgetDropToWhatFitsAtOnce) {
  struct Case {
    double full_ms;  // a frame at full scale
    float fits;      // the largest scale whose frames come under the mark
    int slow;        // frames over the mark at most on the way there
  };
  for (const Case& c : {Case{40, ResolutionScale::kFloor, 40}, Case{25, 0.75f, 5}, Case{20, 0.8f, 5}}) {
    SCOPED_TRACE(c.full_ms);
    ResolutionScale r(16.7);
    for (int i = 0; i < 100; ++i) r.add_frame(10);
    int slow = 0;
    for (int i = 0; i < 40; ++i) {
      const double ms = c.full_ms * r.scale() * r.scale();
      if (ms > 0.85 * 16.7) ++slow;
      r.add_frame(ms);
    }
    EXPECT_NEAR(r.scale(), c.fits, 1e-4);
    EXPECT_LE(slow, c.slow);
  }
  ResolutionScale r(16.7);
  for (int i = 0; i < 100; ++i) r.add_frame(10);
  r.add_frame(60);
  EXPECT_FLOAT_EQ(r.scale(), 1.f - ResolutionScale::kStep) << "one spike is one step";
}

TEST(ResolutionScaleTest, FullResolutionIgnoresTheFrameTimes) {
  ResolutionScale r(16.7);
  for (int i = 0; i < 50; ++i) r.add_frame(40);
  ASSERT_LT(r.scale(), 1.f);
  r.set_adaptive(false);
  EXPECT_FLOAT_EQ(r.scale(), 1.f);
  for (int i = 0; i < 50; ++i) r.add_frame(40);
  EXPECT_FLOAT_EQ(r.scale(), 1.f);
}

}  // namespace
}  // namespace ob
