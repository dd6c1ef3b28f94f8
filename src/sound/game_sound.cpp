/*
 * Turns clip and scene names into audio and feeds it to one mixer. Clips, music and ambience are
 * built at the first request and kept by name, so later requests share the same object.
 * OfflineSink turns each engine step's time into whole sample frames appended to a recording, and
 * write_wav stores interleaved samples like these.
 */
#include "sound/game_sound.hpp"

#include "sound/designs.hpp"
#include "sound/music.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace ob::sound {

namespace {
constexpr float kLevelMusic = 0.8f;  // -2 dB
}  // namespace

GameSound::GameSound(int rate) : mixer_(rate) {}

void GameSound::seed(uint64_t game_seed) {
  // Its own stream: a function of the seed, drawn by nothing else.
  Stream s(game_seed ^ 0x50554e44534f4eull);
  mixer_.seed(s.next());
}

ClipRef GameSound::clip(const std::string& name) {
  auto it = clips_.find(name);
  if (it != clips_.end()) return it->second;
  ClipRef c;
  if (const Design* d = find_design(name)) {
    auto made = std::make_shared<Clip>();
    // Take 0 is rendered even if the design asks for fewer than one.
    for (int take = 0; take < std::max(1, d->takes); ++take) made->takes.push_back(render_design(*d, rate(), take));
    made->rate = rate();
    made->rises = d->rises;
    made->spread_cents = d->spread_cents;
    made->spread_db = d->spread_db;
    c = std::move(made);
  }
  // A name without a design is stored as null, so it is looked up once; the mixer ignores null
  // clips.
  clips_.emplace(name, c);
  return c;
}

void GameSound::prepare_clips() {
  for (const auto& name : design_names()) clip(name);
}

// Returning the same object for a scene matters: the mixer compares pointers and lets a piece that
// is already playing run on.
ScoreRef GameSound::music(const std::string& scene) {
  auto it = music_.find(scene);
  if (it != music_.end()) return it->second;
  const uint32_t seed = scene_seed(scene);
  Score score = compose_music(plan_music(seed), seed, rate());
  // In a level the music sits under the base's own sounds; in the menus it
  // is what there is to hear.
  if (is_level(scene)) score.level = kLevelMusic;
  auto s = std::make_shared<const Score>(std::move(score));
  return music_.emplace(scene, std::move(s)).first->second;
}

ScoreRef GameSound::ambience(const std::string& scene) {
  auto it = ambience_.find(scene);
  if (it != ambience_.end()) return it->second;
  auto s = std::make_shared<const Score>(compose_ambience(scene_seed(scene), rate()));
  return ambience_.emplace(scene, std::move(s)).first->second;
}

bool GameSound::is_level(const std::string& scene) {
  constexpr std::string_view kPrefix = "Level_";
  // The bare prefix is refused here because all_of is true for an empty range. "Level_12" passes,
  // "Level_1b" does not.
  if (scene.size() <= kPrefix.size() || scene.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  return std::all_of(scene.begin() + kPrefix.size(), scene.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void GameSound::play(const std::string& name, Heard heard, bool loop, uint64_t voice) {
  mixer_.play(clip(name), name, heard.volume, heard.pan, loop, voice);
}

void GameSound::scene_changed(const std::string& scene) {
  mixer_.stop_loops();
  mixer_.set_music(music(scene));
  // Null fades out the ambience of the level just left.
  mixer_.set_ambience(is_level(scene) ? ambience(scene) : nullptr);
}

void OfflineSink::end_frame(const ProcessState& process, float unscaled_dt) {
  sound_.set_volumes(process);
  owed_ += static_cast<double>(std::max(0.f, unscaled_dt)) * sound_.rate();
  // Whole frames only, the fraction is carried over: 1/64 s at 44100 Hz is 689.0625 frames, so
  // every sixteenth step renders 690 instead of 689.
  const auto n = static_cast<size_t>(owed_);
  owed_ -= static_cast<double>(n);
  const size_t at = recording_.size();
  recording_.resize(at + 2 * n);
  // The pointer is taken after the resize, which may have moved the samples.
  sound_.render(recording_.data() + at, n);
}

bool write_wav(const std::string& path, const Buffer& samples, int rate, int channels) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  // WAV stores numbers low byte first; shifting gives that order on every host.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&](uint16_t v) {
    out.put(static_cast<char>(v & 0xff));
    out.put(static_cast<char>(v >> 8));
  };
  const auto bytes = static_cast<uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  // The size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk and 8 of
  // the data header, then the samples.
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * channels * 2));
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  out.write("data", 4);
  u32(bytes);
  // Clamped before scaling, or a sample beyond full scale would wrap to the opposite sign.
  for (float x : samples) u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(x, -1.f, 1.f) * 32767))));
  return static_cast<bool>(out);
}

}  // namespace ob::sound
