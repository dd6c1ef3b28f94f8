// The designed sounds: each renders, stays in bounds, starts and ends without
// a click, loops without a seam, and sounds unlike every other.
#include "sound/designs.hpp"

#include "sound/signal.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace ob::test {
namespace {

constexpr int kRate = 22050;

TEST(SoundDesigns, EveryDesignRendersBoundedAndClickFree) {
  for (const auto& name : sound::design_names()) {
    SCOPED_TRACE(name);
    const sound::Design& d = *sound::find_design(name);
    const Buffer s = sound::render_clip(name, kRate);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s, sound::render_clip(name, kRate)) << "the same design renders the same samples";
    EXPECT_NEAR(peak(s), d.level, 1e-4);
    EXPECT_LE(peak(s), 0.7f);
    EXPECT_GT(rms(s), d.level * 0.02) << "barely audible";
    if (d.loop) {
      // The seam: the step from the last sample to the first is like any other
      // step of the sound, not a jump.
      const float seam = std::abs(s.front() - s.back());
      EXPECT_LT(seam, std::max(0.02f, 2 * largest_step(s))) << "loop seam";
      EXPECT_NEAR(static_cast<double>(s.size()) / kRate, d.loop_length, 1e-3);
    } else {
      EXPECT_LT(std::abs(s.front()), 1e-3f);
      EXPECT_LT(std::abs(s.back()), 1e-3f);
      EXPECT_LT(static_cast<double>(s.size()) / kRate, 7.0) << "a one-shot, not a bed";
    }
  }
}

TEST(SoundDesigns, EveryClipSoundsUnlikeEveryOther) {
  std::map<std::string, std::vector<double>> prints;
  for (const auto& name : sound::design_names()) prints[name] = band_fingerprint(sound::render_clip(name, kRate), kRate);
  for (auto a = prints.begin(); a != prints.end(); ++a)
    for (auto b = std::next(a); b != prints.end(); ++b) {
      const double d = spectral_distance(a->second, b->second);
      if (std::getenv("OREBASE_PRINT_DISTANCES")) std::printf("%-14s %-14s %6.2f\n", a->first.c_str(), b->first.c_str(), d);
      EXPECT_GT(d, 3.0) << a->first << " and " << b->first << " have nearly the same spectrum";
    }
}

TEST(SoundDesigns, UnknownNamesHaveNoSound) {
  for (const char* name : {"", "Dig", "dig ", "beep", "transfer2"}) {
    EXPECT_EQ(sound::find_design(name), nullptr) << name;
    EXPECT_TRUE(sound::render_clip(name, kRate).empty()) << name;
  }
}

TEST(SoundDesigns, TheDigIsASharpBlowAndTheRumbleALowSwell) {
  // Two designs whose character a player would notice if it were wrong: the
  // pickaxe hits at once and is over quickly; the launch builds up, low.
  const Buffer dig = sound::render_clip("dig", kRate);
  const size_t ms = kRate / 1000;
  EXPECT_GT(peak(dig, 0, 10 * ms), 0.8 * peak(dig)) << "the blow is at the start";
  EXPECT_LT(rms(dig, 200 * ms), 0.1 * rms(dig, 0, 50 * ms)) << "and rings out fast";

  const Buffer ship = sound::render_clip("ship_launch", kRate);
  EXPECT_LT(rms(ship, 0, kRate / 4), 0.5 * rms(ship, 2 * kRate, 3 * kRate)) << "swells";
  const auto ps = power_spectrum(ship);
  double low = 0, high = 0;
  for (size_t k = 1; k < ps.size(); ++k) (static_cast<double>(k) * kRate / 2048 < 400 ? low : high) += ps[k];
  EXPECT_GT(low, high) << "mostly below 400 Hz";
}

}  // namespace
}  // namespace ob::test
