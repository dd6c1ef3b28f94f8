// Sounds made from clip names, and the mixer that plays them.
#include "app/synth.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace ob {
namespace {

// Checks sounds as plain sample vectors, with no audio device. A clip name gives the sound's
// parameters, the parameters are rendered to samples, and the mixer adds the playing voices into a
// buffer. The mixer tests move time on by asking for frames through run(), so how far a voice or a
// gain change has come depends on the frames mixed so far.
constexpr int kRate = 48000;
// The last two differ from the first only by case or one added character, and must still sound
// different.
const std::vector<std::string> kClips = {"transfer", "error", "dig", "buy", "coin", "laser", "explosion",
                                         "click", "Transfer", "transfer2"};

float peak(const std::vector<float>& s) {
  float p = 0;
  for (float x : s) p = std::max(p, std::abs(x));
  return p;
}

TEST(SynthTest, SameNameSameSoundAndEveryNameItsOwn) {
  std::set<std::vector<float>> seen;
  for (const auto& name : kClips) {
    const auto a = synthesize_clip(name, kRate);
    EXPECT_EQ(a, synthesize_clip(name, kRate)) << name;
    // The set compares whole sample vectors, so insertion fails only if an earlier clip is
    // identical sample for sample.
    EXPECT_TRUE(seen.insert(a).second) << name << " sounds like another clip";
  }
  EXPECT_TRUE(synthesize_clip("", kRate).empty());
}

TEST(SynthTest, SoundsAreShortBoundedAndClickFree) {
  for (const auto& name : kClips) {
    SCOPED_TRACE(name);
    const ClipSound p = clip_sound(name);
    const auto s = synthesize(p, kRate);
    EXPECT_EQ(s.size(), static_cast<size_t>(p.duration * kRate));
    EXPECT_GE(p.duration, 0.1f);
    EXPECT_LE(p.duration, 0.6f);
    EXPECT_GT(peak(s), 0.1f);
    EXPECT_LE(peak(s), 1.f);
    // Starts and ends at silence, so that a sound never pops.
    EXPECT_LT(std::abs(s.front()), 0.01f);
    EXPECT_LT(std::abs(s.back()), 0.01f);
  }
}

TEST(SynthTest, PitchIsTheClipsFrequency) {
  // A plain sine without sweep or second note: count rising zero crossings.
  for (float f : {220.f, 330.f, 440.f, 830.f}) {
    ClipSound p;
    p.wave = ClipSound::Wave::Sine;
    p.frequency = f;
    p.duration = 0.5f;
    const auto s = synthesize(p, kRate);
    int crossings = 0;
    // A sine rises through zero once per cycle: 440 Hz for 0.5 s gives about 220 crossings, and
    // 220 / 0.5 is 440. One crossing missed at an end shifts the result by 2 Hz, which the
    // tolerance of 4 allows.
    for (size_t i = 1; i < s.size(); ++i) crossings += s[i - 1] < 0 && s[i] >= 0;
    EXPECT_NEAR(crossings / p.duration, f, 4.f) << f;
  }
}

Samples clip(const std::string& name) { return std::make_shared<const std::vector<float>>(synthesize_clip(name, kRate)); }

std::vector<float> run(Mixer& m, size_t frames) {
  std::vector<float> out(frames);
  m.mix(out.data(), frames);
  return out;
}

TEST(MixerTest, OneShotsEndAndLoopsGoOnUntilStopped) {
  Mixer m;
  const Samples s = clip("transfer");
  m.play(s, "transfer", 1, false);
  const auto first = run(m, s->size() / 2);
  // A single voice at full volume passes through unchanged, so exact comparison works.
  EXPECT_EQ(std::vector<float>(first.begin(), first.begin() + 100), std::vector<float>(s->begin(), s->begin() + 100));
  // Half the clip is already played, so a full length more runs past its end and the voice is
  // dropped.
  run(m, s->size());
  EXPECT_EQ(m.voice_count(), 0u);
  EXPECT_EQ(peak(run(m, 512)), 0.f);

  m.play(s, "transfer", 1, true);
  run(m, s->size() * 3);
  EXPECT_EQ(m.voice_count(), 1u);
  // Playing a looping clip again restarts it instead of doubling it.
  m.play(s, "transfer", 1, true);
  EXPECT_EQ(m.voice_count(), 1u);
  m.stop("transfer");
  EXPECT_EQ(m.voice_count(), 0u);
}

TEST(MixerTest, VolumeAndListenerGainScaleTheOutput) {
  const Samples s = clip("error");
  Mixer full, half;
  full.play(s, "error", 1, false);
  half.play(s, "error", 0.5f, false);
  const auto a = run(full, 4000), b = run(half, 4000);
  for (size_t i = 0; i < a.size(); i += 97) EXPECT_NEAR(b[i], a[i] * 0.5f, 1e-6f);

  Mixer muted;
  muted.set_gain(0);
  run(muted, 4000);  // the gain glides down first
  muted.play(s, "error", 1, true);
  EXPECT_EQ(peak(run(muted, 4000)), 0.f);
  muted.set_gain(1);
  run(muted, 4000);
  // A whole clip length takes in the loudest part wherever the loop stands by now.
  EXPECT_GT(peak(run(muted, s->size())), 0.1f);  // unmuting reaches the loop that kept playing
}

TEST(MixerTest, ManyVoicesStayBoundedAndLimited) {
  Mixer m;
  const Samples s = clip("explosion");
  for (int i = 0; i < 100; ++i) m.play(s, "explosion", 1, false);
  EXPECT_EQ(m.voice_count(), Mixer::kMaxVoices);
  // The copies run in step and their peaks add up, so the sum must be limited to stay within 1.
  EXPECT_LE(peak(run(m, 2048)), 1.f);
  // Room is made from one-shots before loops.
  Mixer loops;
  loops.play(s, "engine", 1, true);
  for (size_t i = 0; i < Mixer::kMaxVoices + 5; ++i) loops.play(s, "hit", 1, false);
  loops.stop("hit");
  // The plays exceed the room by six. Had the loop been dropped for a hit, nothing would be left
  // here.
  EXPECT_EQ(loops.voice_count(), 1u);
}

TEST(MixerTest, EmptyClipsAndUnknownStopsAreHarmless) {
  Mixer m;
  m.play(nullptr, "x", 1, false);
  // An empty loop has no samples to wrap around to, so it must not take a voice.
  m.play(std::make_shared<const std::vector<float>>(), "y", 1, true);
  m.stop("nothing");
  EXPECT_EQ(m.voice_count(), 0u);
}

}  // namespace
}  // namespace ob
