// The generated music and ambience: seeded, in key, calm, seamless, and each
// level its own.
#include "sound/music.hpp"

#include "sound/signal.hpp"

#include <gtest/gtest.h>

#include <set>

namespace ob::test {
namespace {

// Plans are checked as note data, while music and ambience are rendered to sample buffers and
// measured with the helpers of signal.hpp. Scene names become seeds first, and the same seed must
// give the same result. Rendering at 16 kHz leaves a spectrum up to 8 kHz.
constexpr int kRate = 16000;

TEST(Music, APlanIsItsSeedsAndStaysInKey) {
  for (uint32_t seed : {1u, 2u, sound::scene_seed("Level_1"), sound::scene_seed("Level_2"), 0xdeadbeefu}) {
    SCOPED_TRACE(seed);
    const sound::MusicPlan p = sound::plan_music(seed);
    const sound::MusicPlan again = sound::plan_music(seed);
    // Equal sizes must hold before the loop below indexes both melodies.
    ASSERT_EQ(p.melody.size(), again.melody.size());
    for (size_t i = 0; i < p.melody.size(); ++i) EXPECT_EQ(p.melody[i].midi, again.melody[i].midi);
    EXPECT_GE(p.bpm, 56.f);
    EXPECT_LE(p.bpm, 76.f) << "calm";
    EXPECT_EQ(p.bars, static_cast<int>(p.chords.size()) * 2);
    EXPECT_TRUE(p.chords.back() == 0 || p.chords.back() == 4) << "the loop comes home";
    ASSERT_FALSE(p.melody.empty());
    const std::set<int> major = {0, 2, 4, 5, 7, 9, 11}, minor = {0, 2, 3, 5, 7, 8, 10};
    float last_end = 0;
    for (const auto& n : p.melody) {
      // The second +12 and % keep the remainder non-negative for notes below the root: -1 becomes
      // 11, while 26 above the root becomes 2.
      EXPECT_TRUE((p.minor ? minor : major).count(((n.midi - p.root_midi) % 12 + 12) % 12)) << n.midi << " off the scale";
      EXPECT_GE(n.midi, p.root_midi + 24);
      EXPECT_LE(n.midi, p.root_midi + 24 + 28) << "a singable range";
      EXPECT_GE(n.beat, last_end - 1e-4f) << "one note at a time";
      last_end = n.beat + n.beats;
    }
    // Four beats a bar and two bars a chord: 8 chords would make 16 bars, so the last note must
    // end by beat 64.
    EXPECT_LE(last_end, static_cast<float>(p.bars * 4) + 1e-4f);
  }
  EXPECT_NE(sound::scene_seed("Level_1"), sound::scene_seed("Level_2"));
}

TEST(Music, TheLoopIsSeamlessBoundedAndEachLevelHasItsOwn) {
  const auto one = sound::render_music(sound::plan_music(sound::scene_seed("Level_1")), kRate);
  const auto two = sound::render_music(sound::plan_music(sound::scene_seed("Level_2")), kRate);
  for (const Buffer* b : {&one, &two}) {
    EXPECT_LE(peak(*b), 0.5f);
    // Playback wraps from the last sample to the first, so that jump is measured against the steps
    // the sound makes anyway.
    EXPECT_LT(std::abs(b->front() - b->back()), 2 * largest_step(*b)) << "no seam where it loops";
    // Music all the way through: no second of the loop falls silent.
    for (size_t s = 0; s + kRate <= b->size(); s += kRate) EXPECT_GT(rms(*b, s, s + kRate), 0.01) << s / kRate;
  }
  EXPECT_GT(spectral_distance(band_fingerprint(one, kRate), band_fingerprint(two, kRate)), 0.5);
}

TEST(Ambience, QuietSteadyAndLevelByLevel) {
  const auto one = sound::render_ambience(sound::scene_seed("Level_1"), kRate);
  const auto two = sound::render_ambience(sound::scene_seed("Level_2"), kRate);
  EXPECT_EQ(one, sound::render_ambience(sound::scene_seed("Level_1"), kRate));
  EXPECT_NE(one, two);
  for (const Buffer* b : {&one, &two}) {
    EXPECT_NEAR(static_cast<double>(b->size()) / kRate, 24, 0.01);
    EXPECT_LE(peak(*b), 0.3f + 1e-4f);
    EXPECT_LT(std::abs(b->front() - b->back()), 2 * largest_step(*b));
    for (size_t s = 0; s + kRate <= b->size(); s += kRate) EXPECT_GT(rms(*b, s, s + kRate), 0.005) << s / kRate;
    // Mostly low: a rumble and wind, not a hiss.
    const auto ps = power_spectrum(*b);
    // Bins are 16000 / 2048 = 7.8125 Hz wide, so bins 1 to 127 count as low and 128 (1000 Hz)
    // upward as high. Bin 0, the constant offset, is left out.
    double low = 0, high = 0;
    for (size_t k = 1; k < ps.size(); ++k) (static_cast<double>(k) * kRate / 2048 < 1000 ? low : high) += ps[k];
    EXPECT_GT(low, 4 * high);
  }
}

}  // namespace
}  // namespace ob::test
