// The mixer: voices that start, loop and stop without clicks, volumes and the
// mute, the limiter under many voices, panning, each play's variation, merged
// onsets and the banking run, and the scores of the music and ambience.
#include "sound/mixer.hpp"

#include "sound/designs.hpp"
#include "sound/loudness.hpp"
#include "sound/signal.hpp"

#include <gtest/gtest.h>

#include <set>

namespace ob::test {
namespace {

// Drives the mixer offline and checks both the samples it produces and its voice count and play
// log. Small builders make clips, pure tones and one-note scores. Each test hands these to a mixer
// and then pulls audio through one helper, the only thing here that moves mixer time forward.
// Stops, volume changes and crossfades therefore show only after more audio is pulled, so many
// tests mix and discard a short stretch before measuring. Mixed buffers are interleaved stereo, so
// an offset of one sample rate is half a second there but a full second once a single channel is
// taken out.
constexpr int kMixerRate = 22050;
using sound::ClipRef;
using sound::Mixer;

ClipRef clip(const std::string& name, int takes = -1) {
  auto c = std::make_shared<sound::Clip>();
  const sound::Design& d = *sound::find_design(name);
  // A positive count overrides the design's own number of takes; passing 1 leaves pitch as the
  // only thing that can vary between plays.
  for (int t = 0; t < (takes > 0 ? takes : d.takes); ++t) c->takes.push_back(sound::render_clip(name, kMixerRate, t));
  c->rate = kMixerRate;
  c->rises = d.rises;
  c->spread_cents = d.spread_cents;
  c->spread_db = d.spread_db;
  return c;
}

// A steady tone, as a loop of whole cycles; it plays as it is.
ClipRef tone(float hz, float level, float seconds = 1) {
  auto c = std::make_shared<sound::Clip>();
  c->rate = kMixerRate;
  // With both spreads at zero, pitch and level stay exact, so tests can compare against the
  // requested numbers.
  c->spread_cents = 0;
  c->spread_db = 0;
  // The loop is seamless only if hz times seconds is a whole number: 220 Hz for 1 s is 220 cycles.
  Buffer s(static_cast<size_t>(seconds * kMixerRate));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = level * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kMixerRate));
  c->takes.push_back(std::move(s));
  return c;
}

// A score that plays one tone as its whole piece.
sound::ScoreRef bed(float hz, float level, float seconds = 2) {
  auto s = std::make_shared<sound::Score>();
  s->sounds.push_back(*tone(hz, level, seconds));
  s->notes.push_back({0, 0, 1, 0});
  s->length = seconds;
  return s;
}

// Interleaved stereo.
Buffer run(Mixer& m, double seconds) {
  // Two floats per frame, while the mixer is told frames. Zero seconds gives an empty buffer and
  // moves no time.
  Buffer out(2 * static_cast<size_t>(seconds * kMixerRate));
  m.mix(out.data(), out.size() / 2);
  return out;
}

Buffer left(const Buffer& b) { return channel(b, 0); }

TEST(Mixer, OneShotsEndLoopsGoOnAndAVoiceReplacesItsOwnSound) {
  Mixer m(kMixerRate);
  m.play(clip("dig"), "dig", 1, 0, false);
  const Buffer first = run(m, 1.0);
  EXPECT_GT(peak(first), 0.3f);
  EXPECT_EQ(m.voice_count(), 0u);
  EXPECT_LT(peak(run(m, 0.1)), 1e-6f);

  const ClipRef hum = tone(300, 0.3f);
  m.play(hum, "hum", 1, 0, true, 7);
  // Three times the clip's length, so a voice still counted afterwards must have looped.
  run(m, 3.0);
  EXPECT_EQ(m.voice_count(), 1u);
  m.play(hum, "hum", 1, 0, true, 7);  // the same source again: still one loop
  run(m, 0.1);
  EXPECT_EQ(m.voice_count(), 1u);
  m.play(hum, "hum", 1, 0, true, 8);  // another source: two
  run(m, 0.1);
  EXPECT_EQ(m.voice_count(), 2u);
  m.stop(7);
  m.stop(8);
  m.stop(99);  // nobody: harmless
  // Stopped voices are dropped only once their fade has been mixed; 50 ms has to be enough for
  // that.
  run(m, 0.05);
  EXPECT_EQ(m.voice_count(), 0u);
}

TEST(Mixer, StartsAndStopsFadeInsteadOfClicking) {
  // A loud tone cut mid-cycle would jump by up to its full level.
  Mixer m(kMixerRate);
  m.play(tone(220, 0.4f), "tone", 1, 0, true, 1);
  // 0.4173 s of 220 Hz is about 91.8 cycles, so the stop lands close to a trough, where a hard cut
  // would jump the most.
  Buffer out = left(run(m, 0.4173));
  m.stop(1);
  const Buffer tail = left(run(m, 0.1));
  // Joined before measuring, so that the step across the moment of the stop is examined too.
  out.insert(out.end(), tail.begin(), tail.end());
  // The tone's own largest step at the level it is heard.
  const float natural = static_cast<float>(2 * std::numbers::pi * 220 / kMixerRate) * peak(out, 0, kMixerRate / 3) * 1.3f;
  // The limit is 2 pi * 220 / 22050, about 0.063 of the peak, plus 30 percent, or roughly 0.08 of
  // the peak.
  EXPECT_LT(largest_step(out), natural) << "a cut would jump by up to the tone's level";
  EXPECT_LT(peak(tail, static_cast<size_t>(0.02 * kMixerRate)), 1e-3f) << "gone after its fade";
}

TEST(Mixer, VolumesScaleAndMuteIsSilence) {
  const ClipRef c = tone(440, 0.1f);
  struct Case {
    float listener, music, effects, expect_db;
  };
  // The first row must be all ones because it sets the reference. Halving a volume is 20 *
  // log10(0.5) = -6.02 dB and a quarter is -12.04 dB; the third row also shows that music at 0
  // leaves effects alone.
  const Case cases[] = {{1, 1, 1, 0}, {1, 1, 0.5f, -6.02f}, {1, 0, 0.25f, -12.04f}, {0.5f, 1, 1, -6.02f}};
  double reference = 0;
  for (const Case& k : cases) {
    Mixer m(kMixerRate);
    m.set_volumes(k.listener, k.music, k.effects);
    m.play(c, "t", 1, 0, true, 1);
    // The offset counts interleaved samples, so this skips the first half second and with it the
    // fade-in.
    const double level = rms(run(m, 1.0), kMixerRate);
    if (reference == 0) reference = level;
    EXPECT_NEAR(db(level / reference), k.expect_db, 0.1) << k.listener << " " << k.effects;
  }
  // Music volume reaches the music only.
  Mixer music(kMixerRate);
  music.set_volumes(1, 1, 1);
  music.set_music(bed(440, 0.1f));
  // Four sample rates of interleaved data are two seconds, so only the last of the three seconds
  // is measured.
  const double full = rms(run(music, 3.0), 4 * kMixerRate);
  music.set_volumes(1, 0.5f, 0.2f);
  run(music, 0.5);
  // Only the halved music volume may show; if the effects volume of 0.2 leaked in, the drop would
  // be about 14 dB larger.
  EXPECT_NEAR(db(rms(run(music, 1.0)) / full), -6.02, 0.2);

  // Muted: exactly silent, the beds keep running underneath and come back.
  Mixer m(kMixerRate);
  m.set_music(bed(440, 0.1f));
  m.play(c, "t", 1, 0, true, 1);
  m.set_volumes(0, 1, 1);
  // Lets the volume run down first, since the next check demands exact zeros, even from a sound
  // started while muted.
  run(m, 0.2);
  m.play(clip("error"), "error", 1, 0, false);
  EXPECT_EQ(peak(run(m, 1.0)), 0.f);
  m.set_volumes(1, 1, 1);
  run(m, 0.1);
  EXPECT_GT(peak(run(m, 0.5)), 0.05f);
}

TEST(Mixer, ManySoundsAtOnceStayUnderTheCeilingBetweenSamplesToo) {
  Mixer m(kMixerRate);
  const ClipRef loud = tone(3000, 0.6f);
  // Forty tones from 337 to 1780 Hz, each with its own name and voice number so that none replaces
  // another. At 0.6 each they could add up to 24 times full scale without limiting.
  for (uint64_t v = 1; v <= 40; ++v) m.play(tone(300.f + 37.f * static_cast<float>(v), 0.6f), "tone" + std::to_string(v), 1, 0, true, v);
  m.play(loud, "high", 1, 0.5f, true, 99);
  for (const char* name : {"dig", "gates", "purchased", "thief_death"}) m.play(clip(name), name, 1, 0, false);
  EXPECT_LE(m.voice_count(), Mixer::kMaxVoices);
  const Buffer out = run(m, 2.0);
  EXPECT_LE(true_peak_dbtp(out), -1.0);
  EXPECT_GT(rms(out), 0.08) << "limited, not cut to nothing";
}

TEST(Mixer, APannedSoundIsLouderOnItsSideAndTheMiddleIsEven) {
  struct Case {
    float pan;
    double min_db, max_db;  // left over right
  };
  for (const Case& c : {Case{-0.8f, 10, 40}, Case{0, -0.01, 0.01}, Case{0.8f, -40, -10}}) {
    Mixer m(kMixerRate);
    m.play(tone(660, 0.2f), "t", 1, c.pan, true, 1);
    const Buffer out = run(m, 1.0);
    // Each channel is mono here, so this offset is half a second.
    const double l = rms(channel(out, 0), kMixerRate / 2), r = rms(channel(out, 1), kMixerRate / 2);
    EXPECT_GE(db(l / r), c.min_db) << c.pan;
    EXPECT_LE(db(l / r), c.max_db) << c.pan;
  }
  // A source that moves across glides there.
  Mixer m(kMixerRate);
  m.play(tone(660, 0.2f), "t", 1, -0.8f, true, 1);
  run(m, 0.5);
  m.place(1, 1, 0.8f);
  const Buffer moved = run(m, 1.0);
  // At unit gain the tone's own step is at most 0.2 * 2 pi * 660 / 22050, about 0.04, which leaves
  // room for a glide but not for a large jump.
  EXPECT_LT(largest_step(channel(moved, 0)), 0.15f);
  EXPECT_GT(rms(channel(moved, 1), kMixerRate / 2), 3 * rms(channel(moved, 0), kMixerRate / 2));
}

TEST(Mixer, EachPlayVariesAndTheSameSeedGivesTheSameMix) {
  // Every play as heard: another take than the last, or a pitch at least 50
  // cents away; within the spreads; and the pitch heard is the one reported.
  for (int takes : {4, 1}) {
    SCOPED_TRACE(takes);
    Mixer m(kMixerRate, 5);
    const ClipRef dig = clip("dig", takes);
    std::set<int> seen_takes;
    for (int i = 0; i < 24; ++i) {
      m.play(dig, "dig", 1, 0, false);
      // Wider than the 60 ms merge window, so all 24 plays are logged separately.
      run(m, 0.3);
    }
    const auto& p = m.played();
    ASSERT_EQ(p.size(), 24u);
    for (size_t i = 0; i < p.size(); ++i) {
      seen_takes.insert(p[i].take);
      EXPECT_LE(std::abs(p[i].cents), 150.f);
      EXPECT_LE(std::abs(p[i].db), 2.f);
      if (i > 0) {
        // With one take the first half can never hold, so the 50 cent distance alone must carry
        // the check.
        EXPECT_TRUE(p[i].take != p[i - 1].take || std::abs(p[i].cents - p[i - 1].cents) >= 50) << i;
      }
    }
    EXPECT_EQ(seen_takes.size(), static_cast<size_t>(takes));
  }
  // The pitch heard is the one reported.
  Mixer m(kMixerRate, 9);
  auto pure = std::make_shared<sound::Clip>(*tone(1000, 0.3f, 0.2f));
  pure->spread_cents = 150;
  const double base = 1000;
  for (int i = 0; i < 6; ++i) {
    m.play(pure, "pure", 1, 0, false);
    const Buffer out = left(run(m, 0.3));
    const double heard = dominant_hz(out, kMixerRate, 0, kMixerRate / 10);
    // Turns the frequency ratio into cents: 1059.5 Hz against 1000 Hz is 100 cents.
    EXPECT_NEAR(1200 * std::log2(heard / base), m.played().back().cents, 30) << i;
  }
  auto mix_of = [](uint64_t seed) {
    Mixer x(kMixerRate, seed);
    const ClipRef c = clip("collect");
    for (int i = 0; i < 5; ++i) {
      x.play(c, "collect", 1, 0, false);
      run(x, 0.2);
    }
    x.play(c, "collect", 1, 0, false);
    // Returns only the sixth play and what still rings, so the seed's effect is compared after
    // several draws.
    return run(x, 0.5);
  };
  EXPECT_EQ(mix_of(3), mix_of(3));
  EXPECT_NE(mix_of(3), mix_of(4));
}

TEST(Mixer, OnsetsOfOneClipCloserThan60msMerge) {
  struct Case {
    double gap_s;
    size_t heard;
  };
  for (const Case& c : {Case{0, 1}, Case{0.03, 1}, Case{0.055, 1}, Case{0.08, 2}, Case{0.2, 2}}) {
    Mixer m(kMixerRate);
    const ClipRef click = clip("click");
    m.play(click, "click", 1, 0, false);
    // A gap of 0 mixes nothing, so both clicks start at the same moment.
    run(m, c.gap_s);
    m.play(click, "click", 1, 0, false);
    m.play(clip("collect"), "collect", 1, 0, false);  // another clip is its own sound
    run(m, 0.2);
    size_t clicks = 0;
    for (const auto& p : m.played()) clicks += p.name == "click";
    EXPECT_EQ(clicks, c.heard) << c.gap_s;
    // The log ends with the other clip, so it was not merged into the click just before it.
    EXPECT_EQ(m.played().back().name, "collect");
  }
}

TEST(Mixer, ABankRunRisesThenKeepsMovingAndStartsOverAfterAPause) {
  Mixer m(kMixerRate, 2);
  const ClipRef c = clip("transfer");
  std::vector<double> pitch;
  for (int i = 0; i < 53; ++i) {
    m.play(c, "transfer", 1, 0, false);
    pitch.push_back(dominant_hz(left(run(m, 0.1)), kMixerRate, 0, kMixerRate / 10));
  }
  // Each of the first five steps must rise by more than 5 percent, a little under a semitone.
  for (size_t i = 1; i < 6; ++i) EXPECT_GT(pitch[i], pitch[i - 1] * 1.05) << i;
  std::set<int> notes;
  for (size_t i = 6; i < pitch.size(); ++i) {
    // Whole semitones above the first chime; twice its pitch gives 12.
    notes.insert(static_cast<int>(std::lround(12 * std::log2(pitch[i] / pitch[0]))));
    // From 8 on, all three chimes compared lie past the opening climb. Held means two successive
    // changes both under 2 percent.
    const bool held = i >= 8 && std::abs(pitch[i] - pitch[i - 1]) < pitch[i] * 0.02 &&
                      std::abs(pitch[i - 1] - pitch[i - 2]) < pitch[i] * 0.02;
    EXPECT_FALSE(held) << "chime " << i << " holds one note";
  }
  EXPECT_GE(notes.size(), 4u) << "the top of the run moves between notes";
  run(m, 1.0);
  m.play(c, "transfer", 1, 0, false);
  EXPECT_NEAR(dominant_hz(left(run(m, 0.3)), kMixerRate, 0, kMixerRate / 10), pitch[0], pitch[0] * 0.04);
}

TEST(Mixer, ScoresPlayTheirNotesOnTimeStartOverAndCrossfade) {
  auto s = std::make_shared<sound::Score>();
  s->sounds.push_back(*tone(880, 0.2f, 0.1f));
  s->notes = {{0.5, 0, 1, 0}, {1.25, 0, 1, -1}};
  s->length = 2;
  Mixer m(kMixerRate);
  m.set_volumes(1, 1, 1);
  m.set_music(s);
  // Covers two full passes of the 2 s piece; the third pass would sound its first note at 4.5 s,
  // just past the end.
  const Buffer out = run(m, 4.5);
  // Where sound begins, per channel.
  auto onsets = [&](int ch) {
    std::vector<double> at;
    const Buffer x = channel(out, ch);
    bool on = false;
    for (size_t i = 0; i < x.size(); ++i) {
      const bool now = std::abs(x[i]) > 0.02f;
      if (now && !on) at.push_back(static_cast<double>(i) / kMixerRate);
      if (now) on = true;
      // A note ends only after about 9 ms below the lower threshold, far longer than one 880 Hz
      // cycle, so zero crossings do not count as new onsets.
      if (on && i >= 200 && peak(x, i - 200, i + 1) < 0.005f) on = false;
    }
    return at;
  };
  const auto l = onsets(0), r = onsets(1);
  ASSERT_EQ(l.size(), 4u);
  ASSERT_EQ(r.size(), 2u) << "the second note is hard left";
  const double expect[4] = {0.5, 1.25, 2.5, 3.25};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(l[i], expect[i], 0.01) << i;
  // Another piece crossfades in, the same one carries on.
  m.set_music(s);
  EXPECT_EQ(m.music_voice_count() <= 1, true);
  m.set_music(bed(330, 0.1f));
  const Buffer change = run(m, 3.0);
  // Looks at the last second only, when the crossfade has to be over.
  EXPECT_NEAR(dominant_hz(left(change), kMixerRate, 2 * kMixerRate), 330, 12);
  m.set_music(nullptr);
  run(m, 2.0);
  EXPECT_EQ(m.music_voice_count(), 0u);
}

TEST(Mixer, ScatteredNotesFallAtRandomSeededMoments) {
  auto scattered = [](uint64_t seed) {
    auto s = std::make_shared<sound::Score>();
    s->sounds.push_back(*tone(1200, 0.3f, 0.05f));
    s->scatter = {{0}, 0.5f, 1.5f, 1, 0, 0.5f};
    s->seed = seed;
    Mixer m(kMixerRate);
    m.set_ambience(s);
    std::vector<double> at;
    const Buffer out = left(run(m, 30));
    // An onset is a loud sample after some 300 quiet ones, about 14 ms, so each note counts once.
    for (size_t i = 1; i < out.size(); ++i)
      if (std::abs(out[i]) > 0.05f && peak(out, i > 300 ? i - 300 : 0, i) <= 0.05f) at.push_back(static_cast<double>(i) / kMixerRate);
    return at;
  };
  const auto a = scattered(1), again = scattered(1), b = scattered(2);
  ASSERT_GT(a.size(), 15u);
  EXPECT_EQ(a, again);
  EXPECT_NE(a, b);
  std::set<long> gaps;
  for (size_t i = 1; i < a.size(); ++i) {
    const double gap = a[i] - a[i - 1];
    // The score asks for gaps of 0.5 to 1.5 s; 50 ms either way allows for where the threshold is
    // crossed.
    EXPECT_GE(gap, 0.45);
    EXPECT_LE(gap, 1.55);
    // Sorts gaps into 50 ms steps: 0.73 s gives 14.6, which rounds to 15. A fixed pace would fill
    // one or two of them.
    gaps.insert(std::lround(gap * 20));
  }
  EXPECT_GT(gaps.size(), 5u) << "not a fixed pace";
}

TEST(Mixer, EmptyClipsAndUnknownVoicesAreHarmless) {
  Mixer m(kMixerRate);
  m.play(nullptr, "x", 1, 0, false);
  m.play(std::make_shared<sound::Clip>(), "y", 1, 0, true, 3);
  m.set_music(std::make_shared<sound::Score>());
  m.set_volume(42, 0.5f);
  m.place(42, 0.5f, 0.5f);
  m.stop(3);
  m.stop(0);
  EXPECT_EQ(m.voice_count(), 0u);
  // Mixing is part of the check, because the score set above has no sounds or notes to play.
  EXPECT_EQ(peak(run(m, 0.1)), 0.f);
}

}  // namespace
}  // namespace ob::test
