// Three minutes of the game as they sound: the first level as it starts (the
// autopilot plays), a base in full production, and the main menu. The mix is
// rendered offline frame by frame at the device's rate and measured as a
// player's speakers would play it: loudness, true peak, the low band and the
// top end, variation, stereo, the music under the effects, the sound switch
// and the sliders. OREBASE_SOUND_RECORDINGS=DIR keeps the three minutes as
// WAV files there.
#include "core/save_keys.hpp"
#include "platform/camera.hpp"
#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"
#include "platform/ui.hpp"
#include "sim/autopilot.hpp"
#include "sim/driver.hpp"
#include "sound/designs.hpp"
#include "sound/game_sound.hpp"
#include "sound/loudness.hpp"
#include "sound/signal.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace ob::test {
namespace {

constexpr int kPlayRate = 48000;
constexpr double kMinute = 60;
constexpr size_t kWindow = kPlayRate / 10;

enum class Scene { LevelStart, FullProduction, MainMenu };
const char* name_of(Scene s) {
  switch (s) {
    case Scene::LevelStart: return "level_1_start";
    case Scene::FullProduction: return "full_production";
    case Scene::MainMenu: return "main_menu";
  }
  return "";
}

struct Minute {
  Buffer out;                            // interleaved stereo
  std::vector<sound::Levels> windows;    // the mixer's bus levels, a tenth of a second each
  std::vector<sound::OfflineSink::Started> started;
  std::vector<sound::Played> played;
  size_t muted_at = 0;                   // frame where the sound was switched off
  int game_draw = 0;                     // the game's next random draw after the minute
};

struct Script {
  Scene scene = Scene::LevelStart;
  float music = -1, effects = -1;  // slider values set at the start (-1: as they are)
  double mute_at = -1;             // when the sound button is pressed (-1: never)
  bool silent_sink = false;        // no sound at all (the game's draws alone)
};

// The driver lines of the full-production screenshot; window clicks become
// taps at their frames.
struct Lines {
  std::vector<Json> now;
  std::vector<std::pair<int, Json>> at_frame;
};
Lines full_production_lines() {
  Lines l;
  std::ifstream in(std::filesystem::path(OREBASE_SOURCE_SCENES) / ".." / "docs" / "full_production.jsonl");
  EXPECT_TRUE(in) << "docs/full_production.jsonl";
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    Json j = Json::parse(line);
    const std::string op = j.value("op", "");
    if (op == "window_click")
      l.at_frame.push_back({j.value("frame", 0), Json{{"op", "tap"}, {"screen", {j.value("x", 0), j.value("y", 0)}}}});
    else if (op.rfind("window_", 0) != 0 && op != "at_frame")
      l.now.push_back(j);
  }
  return l;
}

Minute play_minute(const Script& script) {
  MemoryStore store;
  EngineConfig c;
  c.scenes_dir = OREBASE_SOURCE_SCENES;
  c.seed = 11;
  c.network = true;
  Engine engine(c, store);
  sound::OfflineSink* sink = nullptr;
  if (!script.silent_sink) {
    auto owned = std::make_unique<sound::OfflineSink>(kPlayRate);
    sink = owned.get();
    engine.set_audio_sink(std::move(owned));
  }
  Driver driver(engine);
  std::string error;
  EXPECT_TRUE(engine.load_scene(script.scene == Scene::MainMenu ? "Main Menu" : "Level_1", &error)) << error;
  driver.step(1);
  auto slider = [&](const char* id, float v) {
    GameObject* o = engine.world()->find_id(id);
    ASSERT_TRUE(o) << id;
    o->get<Slider>()->set_value(v);
  };
  if (script.music >= 0) slider("music_slider", script.music);
  if (script.effects >= 0) slider("effects_slider", script.effects);

  Minute m;
  size_t metered = 0;
  bool muted = false;
  auto seconds = [&] { return engine.real_time(); };
  // Called after every step: meters, and the sound switch at its time.
  auto watch = [&] {
    while (sink && metered + kWindow <= sink->frames()) {
      metered += kWindow;
      m.windows.push_back(sink->sound().mixer().take_levels());
    }
    if (script.mute_at >= 0 && !muted && seconds() >= script.mute_at) {
      // As a player does it: open the settings, press the sound button, close.
      muted = true;
      m.muted_at = sink ? sink->frames() : 0;
      for (const char* button : {"btn_settings", "sound_button", "settings_close"})
        EXPECT_TRUE(driver.handle({{"op", "press"}, {"object", button}}).value("ok", false)) << button;
    }
    return seconds() >= kMinute;
  };

  if (script.scene == Scene::FullProduction) {
    const Lines lines = full_production_lines();
    for (const Json& j : lines.now) EXPECT_TRUE(driver.handle(j).value("ok", false)) << j.dump();
    int frame = 0;
    for (const auto& [at, j] : lines.at_frame) {
      for (; frame < at; ++frame) driver.step(1), watch();
      driver.handle(j);  // a tap may land on nothing now; the base runs all the same
    }
  }
  if (script.scene == Scene::MainMenu) {
    while (!watch()) driver.step(6);
  } else {
    AutopilotOptions o;
    o.max_seconds = kMinute * 3;
    o.stop_when = watch;
    Autopilot(driver, o).play_level();
  }
  m.game_draw = engine.world()->random().range(0, 1 << 30);
  if (!sink) return m;
  m.out = sink->recording();
  m.out.resize(static_cast<size_t>(kMinute * kPlayRate) * 2);
  m.started = sink->started();
  const auto& played = sink->sound().mixer().played();
  m.played.assign(played.begin(), played.end());
  return m;
}

const Minute& minute(Scene s) {
  static std::map<Scene, Minute> cache;
  auto it = cache.find(s);
  if (it != cache.end()) return it->second;
  Minute m = play_minute({.scene = s});
  if (const char* dir = std::getenv("OREBASE_SOUND_RECORDINGS")) {
    EXPECT_TRUE(sound::write_wav((std::filesystem::path(dir) / (std::string(name_of(s)) + ".wav")).string(), m.out, kPlayRate));
  }
  return cache.emplace(s, std::move(m)).first->second;
}

TEST(PlaySound, ThreeMinutesAreEvenBrightAndUnderTheCeiling) {
  std::map<Scene, double> lufs;
  for (Scene s : {Scene::LevelStart, Scene::FullProduction, Scene::MainMenu}) {
    SCOPED_TRACE(name_of(s));
    const Minute& m = minute(s);
    // From two seconds on: the music's fade-in is the game starting.
    const Buffer heard(m.out.begin() + 2 * 2 * kPlayRate, m.out.end());
    const double loud = integrated_lufs(heard, kPlayRate);
    lufs[s] = loud;
    const double tp = true_peak_dbtp(m.out);
    const double low = band_share(heard, kPlayRate, 0, 150);
    const double phone = loud - integrated_lufs(through_high_pass(heard, kPlayRate, 300), kPlayRate);
    const double top = 10 * std::log10(std::max(1e-12, band_share(heard, kPlayRate, 6000, kPlayRate / 2.0)));
    std::printf("%-16s %6.1f LUFS  %5.1f dBTP  below 150 Hz %4.1f %%  300 Hz high-pass -%.1f LU  above 6 kHz %5.1f dB\n",
                name_of(s), loud, tp, 100 * low, phone, top);
    EXPECT_NEAR(loud, -16, 1);
    EXPECT_LE(tp, -1.0);
    EXPECT_LE(low, 0.30);
    EXPECT_LE(phone, 1.5) << "a phone's speaker loses most of it";
    EXPECT_GE(top, -35) << "the top end is missing";
  }
  const auto [lo, hi] = std::minmax_element(lufs.begin(), lufs.end(), [](auto& a, auto& b) { return a.second < b.second; });
  EXPECT_LE(hi->second - lo->second, 2.0) << name_of(lo->first) << " and " << name_of(hi->first);
}

TEST(PlaySound, TheMinutesSoundLikeTheGameAndEveryRepeatVaries) {
  std::set<std::string> heard;
  for (Scene s : {Scene::LevelStart, Scene::FullProduction})
    for (const auto& st : minute(s).started) heard.insert(st.clip);
  for (const char* clip : {"click", "dig", "transfer"})
    EXPECT_TRUE(heard.count(clip)) << clip << " was never heard";
  for (const char* clip : {"machine_drill", "machine_hum", "drone_rotor", "turret_fire"})
    EXPECT_TRUE(heard.count(clip)) << clip << " never ran in full production";
  for (const auto& c : heard) EXPECT_TRUE(sound::find_design(c)) << c << " played without a design";

  // Consecutive plays of the same effect: another variant, or at least 50
  // cents apart.
  for (Scene s : {Scene::LevelStart, Scene::FullProduction}) {
    std::map<std::string, const sound::Played*> last;
    std::map<std::string, int> count;
    for (const auto& p : minute(s).played) {
      if (p.name == "transfer") continue;  // the banking run has its own tune
      if (auto it = last.find(p.name); it != last.end() && it->second) {
        EXPECT_TRUE(p.take != it->second->take || std::abs(p.cents - it->second->cents) >= 50)
            << p.name << " at frame " << p.at << " repeats the play before it";
      }
      last[p.name] = &p;
      ++count[p.name];
    }
    EXPECT_GE(count["dig"], 5) << name_of(s);
  }
}

// What a sound adds to each channel over what was heard just before it.
template <class F>
std::pair<double, double> added(Driver& driver, sound::OfflineSink& sink, F play) {
  const size_t before = sink.frames();
  driver.step(40);
  const Buffer quiet(sink.recording().begin() + static_cast<std::ptrdiff_t>(2 * before), sink.recording().end());
  play();
  driver.step(40);
  const Buffer out(sink.recording().end() - static_cast<std::ptrdiff_t>(quiet.size()), sink.recording().end());
  auto one = [&](int ch) {
    const double heard = rms(channel(out, ch)), q = rms(channel(quiet, ch));
    return std::sqrt(std::max(1e-12, heard * heard - q * q));
  };
  return {one(0), one(1)};
}

TEST(PlaySound, AWorldSoundIsPannedToItsSideOfTheScreen) {
  MemoryStore store;
  EngineConfig c;
  c.scenes_dir = OREBASE_SOURCE_SCENES;
  Engine engine(c, store);
  auto owned = std::make_unique<sound::OfflineSink>(kPlayRate);
  sound::OfflineSink& sink = *owned;
  engine.set_audio_sink(std::move(owned));
  Driver driver(engine);
  std::string error;
  ASSERT_TRUE(engine.load_scene("Level_1", &error)) << error;
  driver.step(1);
  engine.world()->find_id("music_slider")->get<Slider>()->set_value(0);
  driver.step(120);
  Camera* cam = main_camera(*engine.world());
  ASSERT_TRUE(cam);
  // A spatial source moved to a quarter of the way in from each side of the
  // view's middle row, on the ground.
  GameObject* source = engine.world()->find_id("thief_barrel_sound_thief_alarm");
  ASSERT_TRUE(source);
  AudioSource* a = source->get<AudioSource>();
  ASSERT_TRUE(a && a->spatial);
  for (float x : {0.2f, 0.8f}) {
    SCOPED_TRACE(x);
    const Ray r = cam->screen_ray({x * 1280, 360});
    ASSERT_LT(r.direction.y, 0);
    const glm::vec3 ground = r.origin + r.direction * (-r.origin.y / r.direction.y);
    source->set_world_position(ground);
    const auto [l, r2] = added(driver, sink, [&] { a->play(); });
    if (x < 0.5f)
      EXPECT_GT(db(l / r2), 6) << "left of the screen, louder on the left";
    else
      EXPECT_GT(db(r2 / l), 6) << "right of the screen, louder on the right";
    a->stop();
    driver.step(30);
  }
  // The player's own sounds stay in the middle.
  engine.world()->find_id("audio_dig")->get<AudioSource>()->play();
  driver.step(1);
  ASSERT_EQ(sink.sound().mixer().played().back().name, "dig");
  EXPECT_EQ(sink.sound().mixer().played().back().pan, 0.f);
}

TEST(PlaySound, TheSoundNeverMovesTheGamesOwnDraws) {
  EXPECT_EQ(minute(Scene::LevelStart).game_draw, play_minute({.silent_sink = true}).game_draw);
}

TEST(PlaySound, TheMusicCarriesOnUnderTheEffects) {
  const Minute& m = minute(Scene::LevelStart);
  const Minute silent_music = play_minute({.music = 0});
  ASSERT_EQ(m.out.size(), silent_music.out.size());
  // What the music adds to the mix is the difference of the two minutes (the
  // effects vary the same way in both: the same plays draw the same).
  Buffer music(m.out.size());
  for (size_t i = 0; i < music.size(); ++i) music[i] = m.out[i] - silent_music.out[i];
  for (size_t s = 3; s < 60; ++s)
    EXPECT_GT(db(rms(music, 2 * s * kPlayRate, 2 * (s + 1) * kPlayRate)), -45) << "second " << s << ": the music fell away";
  double effects = 0, under = 0;
  size_t busy = 0;
  for (size_t w = 30; w < m.windows.size(); ++w) {
    const sound::Levels& l = m.windows[w];
    if (db(l.rms(l.effects)) < -28) continue;  // a sound, not the tail of one
    ++busy;
    effects += l.effects / static_cast<double>(2 * l.frames);
    const double music_here = rms(music, 2 * w * kWindow, 2 * (w + 1) * kWindow);
    under += music_here * music_here;
  }
  ASSERT_GT(busy, 30u) << "the minute had hardly any effects to measure against";
  // Where a sound plays, the music does not cover it: about level with it at
  // worst (the quiet start needs a full bed to be as loud as a busy base).
  EXPECT_GT(10 * std::log10(effects / under), -2.5) << "the music covers the effects";
}

TEST(PlaySound, TheSoundSwitchGivesSilence) {
  const Minute m = play_minute({.mute_at = 30});
  ASSERT_GE(m.muted_at, 30u * kPlayRate);
  ASSERT_LT(m.muted_at, 40u * kPlayRate);
  const size_t settled = 2 * (m.muted_at + kPlayRate / 5);
  EXPECT_GT(rms(m.out, 2 * 20 * kPlayRate, 2 * 30 * kPlayRate), 1e-3);
  EXPECT_EQ(peak(m.out, settled), 0.f) << "sound after the switch was turned off";
}

TEST(PlaySound, TheVolumeSlidersScaleMusicAndEffects) {
  const Minute& full = minute(Scene::LevelStart);
  const Minute low = play_minute({.music = 0.35f, .effects = 0.5f});
  double fe = 0, le = 0, fm = 0, lm = 0;
  for (size_t w = 10; w < std::min(full.windows.size(), low.windows.size()); ++w) {
    fe += full.windows[w].effects, le += low.windows[w].effects;
    fm += full.windows[w].music, lm += low.windows[w].music;
  }
  EXPECT_NEAR(10 * std::log10(le / fe), db(0.5), 0.3);
  EXPECT_NEAR(10 * std::log10(lm / fm), db(0.35 / 0.7), 0.3);
  EXPECT_LT(db(rms(low.out, 2 * kPlayRate) / rms(full.out, 2 * kPlayRate)), -4) << "the whole mix is quieter";
}

}  // namespace
}  // namespace ob::test
