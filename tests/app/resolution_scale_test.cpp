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
