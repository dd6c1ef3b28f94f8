// The 3D view's resolution follows the frame times: down when frames stay
// near the budget and a lower scale makes them quicker, back up only after a
// calm second, never below its floor; lone spikes leave it alone.
#include "app/resolution_scale.hpp"

#include <gtest/gtest.h>

namespace ob {
namespace {

// A frame whose time is all in the view's pixels: the square of the scale.
double fill_bound(const ResolutionScale& r, double full_ms) { return full_ms * r.scale() * r.scale(); }

TEST(ResolutionScaleTest, SlowFramesStepDownToTheFloorAndCalmOnesBringItBack) {
  ResolutionScale r(16.7);
  // Slow even at the floor, and quicker at every step down.
  for (int i = 0; i < 200; ++i) r.add_frame(fill_bound(r, 45));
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

// A frame over the mark among quick ones is a hitch (a load, an upload, the
// system), not the view's size: it leaves the scale where it is. Most of the
// last few frames over it lower the scale.
TEST(ResolutionScaleTest, LoneSpikesLeaveTheScaleAndARunOfSlowFramesLowersIt) {
  struct Case {
    const char* name;
    int every;     // a spike every this many frames
    int length;    // frames in a row
    double spike_ms;
  };
  for (const Case& c : {Case{"one frame near the budget", 50, 1, 16}, Case{"one far over it", 50, 1, 60},
                        Case{"two in a row", 40, 2, 40}, Case{"one every fifth frame", 5, 1, 30}}) {
    SCOPED_TRACE(c.name);
    ResolutionScale r(16.7);
    for (int i = 0; i < 1200; ++i) {
      r.add_frame(i % c.every < c.length ? c.spike_ms : 10);
      ASSERT_FLOAT_EQ(r.scale(), 1.f) << "frame " << i;
    }
  }
  ResolutionScale r(16.7);
  for (int i = 0; i < 100; ++i) r.add_frame(10);
  for (int i = 0; i < 3; ++i) r.add_frame(16);
  EXPECT_LT(r.scale(), 1.f) << "three slow of the last four lower it";
  EXPECT_GE(r.scale(), 0.9f) << "to about what fits";
}

// On a machine where the fill is the frame, frames far over the budget drop
// the scale to what fits in one go instead of a step every few slow frames:
// a slow start or a slower machine costs a handful of slow frames, not a
// stutter of them. Frames then a little under the budget, but not calm, hold
// it there.
TEST(ResolutionScaleTest, FramesFarOverTheBudgetDropToWhatFitsAtOnceAndStayThere) {
  struct Case {
    double full_ms;  // a frame at full scale
    float fits;      // the largest scale whose frames come under the mark
    int slow;        // frames over the mark at most on the way there
  };
  for (const Case& c : {Case{40, ResolutionScale::kFloor, 40}, Case{25, 0.75f, 5}, Case{20, 0.8f, 5},
                        Case{16, 0.9f, 5}}) {
    SCOPED_TRACE(c.full_ms);
    ResolutionScale r(16.7);
    for (int i = 0; i < 100; ++i) r.add_frame(10);
    int slow = 0;
    for (int i = 0; i < 40; ++i) {
      const double ms = fill_bound(r, c.full_ms);
      if (ms > 0.85 * 16.7) ++slow;
      r.add_frame(ms);
    }
    EXPECT_NEAR(r.scale(), c.fits, 1e-4);
    EXPECT_LE(slow, c.slow);
    for (int i = 0; i < 1000; ++i) r.add_frame(fill_bound(r, c.full_ms));
    EXPECT_NEAR(r.scale(), c.fits, 1e-4) << "it holds";
  }
}

// When the frame's time is not in the view's pixels (the game, the UI, the
// display), a lower scale is no quicker: the scale goes back up and stays
// up, trying lower again only now and then, briefly. Once the time is in the
// pixels again, the scale follows it down.
TEST(ResolutionScaleTest, AScaleThatIsNoQuickerIsLeftForTheHigherOne) {
  struct Case {
    const char* name;
    double fixed_ms, per_step_ms;  // a frame: fixed + this much per step below full scale
  };
  for (const Case& c : {Case{"nothing in the pixels", 20, 0}, Case{"slower when stretched", 18, 0.2}}) {
    SCOPED_TRACE(c.name);
    ResolutionScale r(16.7);
    int below = 0;
    for (int i = 0; i < 1800; ++i) {
      r.add_frame(c.fixed_ms + c.per_step_ms * (1.f - r.scale()) / ResolutionScale::kStep);
      if (r.scale() < 1.f) ++below;
    }
    EXPECT_FLOAT_EQ(r.scale(), 1.f);
    EXPECT_LE(below, 250) << "at most a few short tries lower";
    EXPECT_GE(below, 1) << "it did try";
    for (int i = 0; i < 1000; ++i) r.add_frame(fill_bound(r, 25));
    EXPECT_NEAR(r.scale(), 0.75f, 1e-4) << "frames that a lower scale makes quicker still lower it";
  }
}

TEST(ResolutionScaleTest, FullResolutionIgnoresTheFrameTimes) {
  ResolutionScale r(16.7);
  for (int i = 0; i < 50; ++i) r.add_frame(fill_bound(r, 40));
  ASSERT_LT(r.scale(), 1.f);
  r.set_adaptive(false);
  EXPECT_FLOAT_EQ(r.scale(), 1.f);
  for (int i = 0; i < 50; ++i) r.add_frame(40);
  EXPECT_FLOAT_EQ(r.scale(), 1.f);
}

}  // namespace
}  // namespace ob
