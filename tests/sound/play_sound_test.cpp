// A minute of the first level as it sounds: the autopilot plays, the mix is
// rendered offline frame by frame, and real signal measures check it: the
// sounds heard are each their own, nothing clips, the music carries on under
// the effects, the sound switch gives silence and the volume sliders scale
// what they should. OREBASE_SOUND_RECORDING=file.wav keeps the minute.
#include "core/save_keys.hpp"
#include "platform/engine.hpp"
#include "platform/store.hpp"
#include "platform/ui.hpp"
#include "sim/autopilot.hpp"
#include "sim/driver.hpp"
#include "sound/designs.hpp"
#include "sound/game_sound.hpp"
#include "sound/signal.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>

namespace ob::test {
namespace {

constexpr int kRate = 22050;
constexpr double kMinute = 60;
constexpr size_t kWindow = kRate / 10;

struct Minute {
  Buffer out;
  std::vector<sound::Levels> windows;  // the mixer's bus levels, a tenth of a second each
  std::vector<sound::OfflineSink::Started> started;
  std::map<std::string, Buffer> clips;  // the samples of each clip heard
  size_t muted_at = 0;                  // where the sound was switched off
};

struct Script {
  float music = -1, effects = -1;  // slider values set at the start (-1: as they are)
  double mute_at = -1;             // when the sound button is pressed (-1: never)
};

Minute play_minute(const Script& script) {
  MemoryStore store;
  // A base the player has begun: deposits to buy with, a drill, a pump, a
  // solar battery and a turret already standing.
  for (auto key : {LevelKey::D_Barrel_S, LevelKey::D_Crystal_S, LevelKey::D_Meteorite_S, LevelKey::D_Gold_S})
    store.set_int(level_key(key, 0), 300);
  store.set_int(level_key(LevelKey::Energy, 0), 40);
  for (int index : {40, 41, 60, 70}) store.set_int(purchase_key(index), kDoneFlag);
  EngineConfig c;
  c.scenes_dir = OREBASE_SOURCE_SCENES;
  c.seed = 11;
  c.network = true;
  Engine engine(c, store);
  auto owned = std::make_unique<sound::OfflineSink>(kRate);
  sound::OfflineSink& sink = *owned;
  engine.set_audio_sink(std::move(owned));
  Driver driver(engine);
  std::string error;
  EXPECT_TRUE(engine.load_scene("Level_1", &error)) << error;

  auto slider = [&](const char* id, float v) {
    GameObject* o = engine.world()->find_id(id);
    ASSERT_TRUE(o) << id;
    o->get<Slider>()->set_value(v);
  };
  driver.step(1);
  if (script.music >= 0) slider("music_slider", script.music);
  if (script.effects >= 0) slider("effects_slider", script.effects);

  Minute m;
  size_t metered = 0;
  bool muted = false;
  AutopilotOptions o;
  o.max_seconds = kMinute * 2;
  o.stop_when = [&] {
    const double t = static_cast<double>(sink.recording().size()) / kRate;
    while (metered + kWindow <= sink.recording().size()) {
      metered += kWindow;
      m.windows.push_back(sink.sound().mixer().take_levels());
    }
    if (script.mute_at >= 0 && !muted && t >= script.mute_at) {
      // As a player does it: open the settings, press the sound button, close.
      muted = true;
      m.muted_at = sink.recording().size();
      for (const char* button : {"btn_settings", "sound_button", "settings_close"})
        EXPECT_TRUE(driver.handle({{"op", "press"}, {"object", button}}).value("ok", false)) << button;
    }
    return t >= kMinute;
  };
  Autopilot(driver, o).play_level();
  m.out = sink.recording();
  m.out.resize(static_cast<size_t>(kMinute * kRate));
  m.started = sink.started();
  for (const auto& s : m.started)
    if (auto clip = sink.sound().clip(s.clip)) m.clips[s.clip] = clip->samples;
  return m;
}

// The plain minute, played once for all the tests that only listen.
const Minute& plain() {
  static const Minute m = [] {
    Minute r = play_minute({});
    if (const char* file = std::getenv("OREBASE_SOUND_RECORDING")) sound::write_wav(file, r.out, kRate);
    return r;
  }();
  return m;
}

TEST(PlaySound, TheMinuteSoundsLikeTheGameAndNothingClips) {
  const Minute& m = plain();
  std::set<std::string> heard;
  for (const auto& s : m.started) heard.insert(s.clip);
  // What a player does in the first minute, and what the bought machines do.
  for (const char* clip : {"click", "dig", "transfer", "purchased"})
    EXPECT_TRUE(heard.count(clip)) << clip << " was never heard";
  EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](const std::string& c) { return c.rfind("machine_", 0) == 0; }))
      << "no machine ran with its sound";
  for (const auto& c : heard) EXPECT_TRUE(sound::find_design(c)) << c << " played without a design";

  EXPECT_LE(peak(m.out), sound::Mixer::kLimit + 1e-6f) << "the limiter holds the peaks";
  EXPECT_GT(peak(m.out), 0.2f) << "and the minute is not faint";

  // Every clip heard is its own sound: their spectra lie apart.
  for (auto a = m.clips.begin(); a != m.clips.end(); ++a)
    for (auto b = std::next(a); b != m.clips.end(); ++b)
      EXPECT_GT(spectral_distance(band_fingerprint(a->second, kRate), band_fingerprint(b->second, kRate)), 3.0)
          << a->first << " and " << b->first;
}

TEST(PlaySound, TheMusicCarriesOnUnderTheEffects) {
  const Minute& m = plain();
  const Minute silent_music = play_minute({.music = 0});
  ASSERT_EQ(m.out.size(), silent_music.out.size());
  // What the music adds to the mix is the difference of the two minutes.
  Buffer music(m.out.size());
  for (size_t i = 0; i < music.size(); ++i) music[i] = m.out[i] - silent_music.out[i];
  // Present: every second after the fade-in has music in the mix.
  for (size_t s = 2; s < 60; ++s)
    EXPECT_GT(db(rms(music, s * kRate, (s + 1) * kRate)), -40) << "second " << s << ": the music fell away";
  // Under: where effects sound, they stand above the music, and the music
  // goes on there too.
  double effects = 0, under = 0;
  size_t busy = 0;
  for (size_t w = 20; w < m.windows.size(); ++w) {
    const sound::Levels& l = m.windows[w];
    if (db(l.rms(l.effects)) < -35) continue;
    ++busy;
    effects += l.effects / static_cast<double>(l.frames);
    const double music_here = rms(music, w * kWindow, (w + 1) * kWindow);
    under += music_here * music_here;
    EXPECT_GT(db(music_here), -40) << "window " << w << ": the music stopped under the effects";
  }
  ASSERT_GT(busy, 50u) << "the minute had hardly any effects to measure against";
  // 3 dB: the effects carry at least twice the music's power where they sound.
  EXPECT_GT(10 * std::log10(effects / under), 3) << "the music is as loud as the effects";
}

TEST(PlaySound, TheSoundSwitchGivesSilence) {
  const Minute m = play_minute({.mute_at = 30});
  ASSERT_GE(m.muted_at, 30u * kRate);
  ASSERT_LT(m.muted_at, 40u * kRate);
  // The switch glides the level down (no click), then nothing at all: not the
  // music, the ambience, the machines or the taps.
  const size_t settled = m.muted_at + kRate / 5;
  EXPECT_GT(rms(m.out, 20 * kRate, 30 * kRate), 1e-3);
  EXPECT_EQ(peak(m.out, settled), 0.f) << "sound after the switch was turned off";
}

TEST(PlaySound, TheVolumeSlidersScaleMusicAndEffects) {
  const Minute& full = plain();
  const Minute low = play_minute({.music = 0.35f, .effects = 0.5f});
  double fe = 0, le = 0, fm = 0, lm = 0, fo = 0, lo = 0;
  for (size_t w = 10; w < std::min(full.windows.size(), low.windows.size()); ++w) {
    fe += full.windows[w].effects, le += low.windows[w].effects;
    fm += full.windows[w].music, lm += low.windows[w].music;
  }
  fo = rms(full.out, kRate), lo = rms(low.out, kRate);
  // Energies: half the effects level is a quarter of the energy (-6 dB).
  EXPECT_NEAR(10 * std::log10(le / fe), db(0.5), 0.3);
  EXPECT_NEAR(10 * std::log10(lm / fm), db(0.35 / 0.7), 0.3);
  EXPECT_LT(db(lo / fo), -4) << "the whole mix is quieter";
}

}  // namespace
}  // namespace ob::test
