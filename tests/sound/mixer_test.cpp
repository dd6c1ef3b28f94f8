// The mixer: voices that start, loop and stop without clicks, volumes and the
// mute, the limiter under many voices, merged double clicks and the rising
// banking chime, and the music and ambience beds.
#include "sound/mixer.hpp"

#include "sound/designs.hpp"
#include "sound/signal.hpp"

#include <gtest/gtest.h>

namespace ob::test {
namespace {

constexpr int kRate = 22050;
using sound::ClipRef;
using sound::Mixer;

ClipRef clip(const std::string& name) {
  auto c = std::make_shared<sound::Clip>();
  c->samples = sound::render_clip(name, kRate);
  c->rate = kRate;
  c->rises = sound::find_design(name)->rises;
  return c;
}

// A steady tone, as a loop of whole cycles.
ClipRef tone(float hz, float level, float seconds = 1) {
  auto c = std::make_shared<sound::Clip>();
  c->rate = kRate;
  c->samples.resize(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < c->samples.size(); ++i)
    c->samples[i] = level * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
  return c;
}

Buffer run(Mixer& m, double seconds) {
  Buffer out(static_cast<size_t>(seconds * kRate));
  m.mix(out.data(), out.size());
  return out;
}

TEST(Mixer, OneShotsEndLoopsGoOnAndAVoiceReplacesItsOwnSound) {
  Mixer m(kRate);
  const ClipRef dig = clip("dig");
  m.play(dig, "dig", 1, false);
  const Buffer first = run(m, 1.0);
  EXPECT_GT(peak(first), 0.3f);
  EXPECT_EQ(m.voice_count(), 0u);
  EXPECT_EQ(peak(run(m, 0.1)), 0.f);

  const ClipRef hum = tone(200, 0.3f);
  m.play(hum, "hum", 1, true, 7);
  run(m, 3.0);
  EXPECT_EQ(m.voice_count(), 1u);
  m.play(hum, "hum", 1, true, 7);  // the same source again: still one loop
  run(m, 0.1);
  EXPECT_EQ(m.voice_count(), 1u);
  m.play(hum, "hum", 1, true, 8);  // another source: two
  run(m, 0.1);
  EXPECT_EQ(m.voice_count(), 2u);
  m.stop(7);
  m.stop(8);
  m.stop(99);  // nobody: harmless
  run(m, 0.05);
  EXPECT_EQ(m.voice_count(), 0u);
}

TEST(Mixer, StartsAndStopsFadeInsteadOfClicking) {
  // A loud low tone cut mid-cycle would jump by up to its full level.
  Mixer m(kRate);
  m.play(tone(110, 0.8f), "tone", 1, true, 1);
  Buffer out = run(m, 0.4173);
  m.stop(1);
  const Buffer tail = run(m, 0.1);
  out.insert(out.end(), tail.begin(), tail.end());
  const float natural = static_cast<float>(2 * std::numbers::pi * 110 / kRate * 0.8);  // the tone's own largest step
  EXPECT_LT(largest_step(out), natural * 2) << "a cut would jump by up to 0.8";
  EXPECT_EQ(peak(tail, static_cast<size_t>(0.02 * kRate)), 0.f) << "gone after its fade";
}

TEST(Mixer, VolumesScaleAndMuteIsSilence) {
  const ClipRef c = tone(440, 0.2f);
  struct Case {
    float listener, music, effects, expect_db;
  };
  const Case cases[] = {{1, 1, 1, 0}, {1, 1, 0.5f, -6.02f}, {1, 0, 0.25f, -12.04f}, {0.5f, 1, 1, -6.02f}};
  double reference = 0;
  for (const Case& k : cases) {
    Mixer m(kRate);
    m.set_volumes(k.listener, k.music, k.effects);
    m.play(c, "t", 1, true, 1);
    const double level = rms(run(m, 1.0), kRate / 2);
    if (reference == 0) reference = level;
    EXPECT_NEAR(db(level / reference), k.expect_db, 0.1) << k.listener << " " << k.effects;
  }
  // Music volume reaches the music bed only.
  Mixer bed(kRate);
  bed.set_volumes(1, 0.5f, 1);
  bed.set_music(c);
  const double half = rms(run(bed, 3.0), 2 * kRate);
  EXPECT_NEAR(db(half / reference), -6.02, 0.2);

  // Muted: exactly silent, loops keep running underneath and come back.
  Mixer m(kRate);
  m.set_music(c);
  m.play(c, "t", 1, true, 1);
  m.set_volumes(0, 1, 1);
  run(m, 0.2);
  m.play(clip("error"), "error", 1, false);
  EXPECT_EQ(peak(run(m, 1.0)), 0.f);
  m.set_volumes(1, 1, 1);
  run(m, 0.1);
  EXPECT_GT(peak(run(m, 0.5)), 0.1f);
}

TEST(Mixer, ManySoundsAtOnceAreLimitedNotClipped) {
  Mixer m(kRate);
  const ClipRef loud = tone(300, 0.6f);
  for (uint64_t v = 1; v <= 40; ++v) m.play(loud, "tone", 1, true, v);
  for (const char* name : {"dig", "gates", "purchased", "thief_death"}) m.play(clip(name), name, 1, false);
  EXPECT_LE(m.voice_count(), Mixer::kMaxVoices);
  const Buffer out = run(m, 1.0);
  EXPECT_LE(peak(out), Mixer::kLimit + 1e-6f);
  EXPECT_GT(rms(out), 0.3) << "limited, not cut to nothing";
  // The loops came first; room was made from the oldest, and a new one-shot
  // never pushes out the beds.
  Mixer beds(kRate);
  beds.set_music(loud);
  for (int i = 0; i < 50; ++i) beds.play(loud, "x" + std::to_string(i), 1, true, static_cast<uint64_t>(i + 1));
  const Buffer b = run(beds, 2.0);
  EXPECT_LE(peak(b), Mixer::kLimit + 1e-6f);
  EXPECT_EQ(beds.voice_count(), Mixer::kMaxVoices);
}

TEST(Mixer, TheSameOneShotTwiceAtOnceSoundsOnce) {
  const ClipRef c = clip("click");
  Mixer once(kRate), twice(kRate), apart(kRate);
  once.play(c, "click", 1, false);
  twice.play(c, "click", 1, false);
  twice.play(c, "click", 1, false);
  EXPECT_EQ(run(once, 0.2), run(twice, 0.2));
  apart.play(c, "click", 1, false);
  run(apart, 0.1);
  apart.play(c, "click", 1, false);
  EXPECT_GT(peak(run(apart, 0.2)), 0.1f) << "a second press later is its own click";
}

TEST(Mixer, BankingChimesClimbWhileTheyComeCloseAndStartOverAfterAPause) {
  const ClipRef c = clip("transfer");
  Mixer m(kRate);
  std::vector<double> pitch;
  for (int i = 0; i < 5; ++i) {
    m.play(c, "transfer", 1, false);
    const Buffer b = run(m, 0.3);
    pitch.push_back(dominant_hz(b, kRate, 0, kRate / 10));
  }
  for (size_t i = 1; i < pitch.size(); ++i) EXPECT_GT(pitch[i], pitch[i - 1] * 1.05) << i;
  run(m, 1.0);
  m.play(c, "transfer", 1, false);
  EXPECT_NEAR(dominant_hz(run(m, 0.3), kRate, 0, kRate / 10), pitch[0], pitch[0] * 0.03);
}

TEST(Mixer, ANewBedCrossfadesAndTheSameBedCarriesOn) {
  Mixer m(kRate);
  m.set_volumes(1, 1, 1);
  const ClipRef a = tone(220, 0.3f, 2), b = tone(330, 0.3f, 2);
  m.set_music(a);
  run(m, 2.0);
  m.set_music(a);  // a reload of the same scene: no restart
  const Buffer same = run(m, 0.5);
  EXPECT_NEAR(rms(same), 0.3 / std::sqrt(2.0), 0.01);
  m.set_music(b);
  const Buffer change = run(m, 3.0);
  EXPECT_LT(largest_step(change), 0.1f);
  EXPECT_NEAR(dominant_hz(change, kRate, 2 * kRate), 330, 12);
  EXPECT_EQ(m.voice_count(), 1u) << "the old bed is gone";
  m.set_music(nullptr);
  run(m, 2.0);
  EXPECT_EQ(m.voice_count(), 0u);
}

TEST(Mixer, EmptyClipsAndUnknownVoicesAreHarmless) {
  Mixer m(kRate);
  m.play(nullptr, "x", 1, false);
  m.play(std::make_shared<sound::Clip>(), "y", 1, true, 3);
  m.set_volume(42, 0.5f);
  m.stop(3);
  m.stop(0);
  EXPECT_EQ(m.voice_count(), 0u);
  EXPECT_EQ(peak(run(m, 0.1)), 0.f);
}

}  // namespace
}  // namespace ob::test
