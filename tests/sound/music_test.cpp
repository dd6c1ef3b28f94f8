// The generated music and ambience: seeded, in key, in sections with swells
// and quiet bars, minutes long before anything repeats, and each scene its own.
#include "sound/music.hpp"

#include "sound/loudness.hpp"
#include "sound/signal.hpp"

#include <gtest/gtest.h>

#include <set>

namespace ob::test {
namespace {

constexpr int kMusicRate = 16000;

// What the mixer plays of a score, alone.
Buffer play_score(sound::ScoreRef s, double seconds, bool ambience = false) {
  sound::Mixer m(kMusicRate);
  m.set_volumes(1, 1, 1);
  if (ambience)
    m.set_ambience(std::move(s));
  else
    m.set_music(std::move(s));
  Buffer out(2 * static_cast<size_t>(seconds * kMusicRate));
  m.mix(out.data(), out.size() / 2);
  return out;
}

// The first lag (seconds) at which `window` seconds from `from` on are heard
// again (to within -20 dB), tried on a grid of `step` seconds up to `up_to`;
// 0 when none.
double first_repeat(const Buffer& mono, double from, double step, double up_to, double window = 2) {
  const size_t a = static_cast<size_t>(from * kMusicRate), len = static_cast<size_t>(window * kMusicRate);
  for (double lag = step; lag <= up_to; lag += step) {
    const size_t b = a + static_cast<size_t>(std::lround(lag * kMusicRate));
    if (b + len > mono.size()) break;
    double diff = 0, energy = 0;
    for (size_t i = 0; i < len; ++i) {
      const double d = mono[a + i] - mono[b + i];
      diff += d * d;
      energy += static_cast<double>(mono[a + i]) * mono[a + i];
    }
    if (energy > 0 && diff < energy * 1e-2) return lag;
  }
  return 0;
}

TEST(Music, APlanIsItsSeedsStaysInKeyAndIsInSections) {
  for (uint32_t seed : {1u, 2u, sound::scene_seed("Level_1"), sound::scene_seed("Main Menu"), 0xdeadbeefu}) {
    SCOPED_TRACE(seed);
    const sound::MusicPlan p = sound::plan_music(seed);
    const sound::MusicPlan again = sound::plan_music(seed);
    ASSERT_EQ(p.melody.size(), again.melody.size());
    for (size_t i = 0; i < p.melody.size(); ++i) EXPECT_EQ(p.melody[i].midi, again.melody[i].midi);
    EXPECT_GE(p.bpm, 56.f);
    EXPECT_LE(p.bpm, 76.f) << "calm";
    EXPECT_GE(p.seconds(), 180.f) << "minutes before it comes round";
    std::set<std::string> names;
    int bar = 0;
    for (const auto& s : p.sections) {
      EXPECT_EQ(s.first_bar, bar) << s.name;
      bar += s.bars;
      names.insert(s.name);
    }
    EXPECT_EQ(bar, p.bars());
    EXPECT_EQ(names, (std::set<std::string>{"intro", "theme A", "theme B", "break", "close"}));
    EXPECT_EQ(p.sections.front().name, "intro");
    EXPECT_EQ(p.chords.back(), 0) << "the piece comes home";
    const auto [quiet, loud] = std::minmax_element(p.bar_db.begin(), p.bar_db.end());
    EXPECT_GT(*loud - *quiet, 6) << "swells and quiet bars";
    const std::set<int> major = {0, 2, 4, 5, 7, 9, 11}, minor = {0, 2, 3, 5, 7, 8, 10};
    for (const auto& n : p.melody)
      EXPECT_TRUE((p.minor ? minor : major).count(((n.midi - p.root_midi) % 12 + 12) % 12)) << n.midi << " off the scale";
  }
  EXPECT_NE(sound::scene_seed("Level_1"), sound::scene_seed("Level_2"));
}

TEST(Music, APieceRunsMinutesBeforeItRepeatsAndHasItsQuietBars) {
  for (const char* scene : {"Main Menu", "Level_1"}) {
    SCOPED_TRACE(scene);
    const uint32_t seed = sound::scene_seed(scene);
    const sound::MusicPlan plan = sound::plan_music(seed);
    auto score = std::make_shared<const sound::Score>(sound::compose_music(plan, seed, kMusicRate));
    const double length = score->length;
    const Buffer out = play_score(score, length + 100);
    const Buffer mono = channel(out, 0);
    // Every second is music; the breaks are quieter than the themes.
    for (size_t s = 2; s + 1 < static_cast<size_t>(length); ++s)
      EXPECT_GT(rms(mono, s * kMusicRate, (s + 1) * kMusicRate), 1e-3) << "second " << s << " fell silent";
    const double beat = 60.0 / plan.bpm;
    auto section_rms = [&](const sound::MusicPlan::Section& s) {
      return rms(mono, static_cast<size_t>((s.first_bar * 4 + 1) * beat * kMusicRate),
                 static_cast<size_t>(((s.first_bar + s.bars) * 4) * beat * kMusicRate));
    };
    double themes = 0, breaks = 1e9;
    for (const auto& s : plan.sections) {
      if (s.name.rfind("theme", 0) == 0) themes = std::max(themes, section_rms(s));
      if (s.name == "break") breaks = std::min(breaks, section_rms(s));
    }
    EXPECT_LT(db(breaks / themes), -4) << "the breaks are quiet bars";
    // The same stretch comes again only after the whole piece, on any beat.
    for (double from : {5.0, 40.0, 90.0}) {
      const double lag = first_repeat(mono, from, beat / 4, length + 5);
      EXPECT_NEAR(lag, length, beat / 4 + 1e-6) << "from " << from << " s";
      EXPECT_GT(lag, 180);
    }
  }
}

TEST(Music, EachSceneHasItsOwnPiece) {
  auto piece = [](const char* scene) {
    const uint32_t seed = sound::scene_seed(scene);
    return play_score(std::make_shared<const sound::Score>(sound::compose_music(sound::plan_music(seed), seed, kMusicRate)), 30);
  };
  const Buffer one = piece("Level_1"), two = piece("Level_2");
  EXPECT_EQ(one, piece("Level_1"));
  EXPECT_NE(one, two);
}

TEST(Ambience, QuietBrightEnoughAndItsPingsFallAtRandom) {
  const auto one = std::make_shared<const sound::Score>(sound::compose_ambience(sound::scene_seed("Level_1"), kMusicRate));
  const auto two = std::make_shared<const sound::Score>(sound::compose_ambience(sound::scene_seed("Level_2"), kMusicRate));
  const Buffer a = play_score(one, 70, true), b = play_score(two, 70, true);
  EXPECT_EQ(a, play_score(one, 70, true));
  EXPECT_NE(a, b);
  const Buffer mono = channel(a, 0);
  for (size_t s = 2; s < 70; ++s) EXPECT_GT(rms(mono, s * kMusicRate, (s + 1) * kMusicRate), 1e-3) << s;
  EXPECT_LT(band_share(a, kMusicRate, 0, 150), 0.3) << "a rumble small speakers can play";
  // The bed loops every 32 s but the pings do not: the minute after the
  // first 32 s is not the same again.
  const double length = one->length;
  EXPECT_EQ(first_repeat(mono, 3, 0.25, 40, 20), 0) << "the ambience repeats within a minute";
  EXPECT_GT(length, 0);
}

}  // namespace
}  // namespace ob::test
