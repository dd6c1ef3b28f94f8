/*
 * Adds the voices together one output sample at a time, reading each clip at its own step by
 * linear interpolation. Calls such as play, stop and start_bed change the voice list, fades and
 * targets, and nothing is heard of them until mix runs. mix moves positions, fades and volumes
 * forward, then drops the voices that have ended. It also advances the clock by which play judges
 * repeats, so time stands still between mix calls.
 */
#include "sound/mixer.hpp"

#include <algorithm>
#include <cmath>

namespace ob::sound {

namespace {

constexpr float kEdgeFade = 0.004f;    // seconds: voice starts and stops
constexpr float kBedFade = 1.5f;       // seconds: music and ambience changes
constexpr float kSameSound = 0.03f;    // seconds: one-shots closer than this merge
constexpr float kRiseGap = 0.6f;       // seconds: repeats closer than this climb
// Semitones above the clip's own pitch.
constexpr int kRiseScale[] = {0, 2, 4, 5, 7, 9, 11, 12};  // up one octave, then held
constexpr int kRiseSteps = static_cast<int>(std::size(kRiseScale));

}  // namespace

// The position must lie below the sample count, which mix ensures by wrapping or ending the voice
// first.
float Mixer::sample_at(const Voice& v) {
  const Buffer& s = v.clip->samples;
  const size_t i = static_cast<size_t>(v.position);
  const float frac = static_cast<float>(v.position - static_cast<double>(i));
  const float a = s[i];
  size_t j = i + 1;
  // After the last sample a loop blends towards its first one, so the seam has no jump, while a
  // one-shot holds its last value.
  if (j >= s.size()) j = v.loop ? 0 : i;
  return a + (s[j] - a) * frac;
}

void Mixer::play(ClipRef clip, const std::string& name, float volume, bool loop, uint64_t voice) {
  if (!clip || clip->samples.empty()) return;
  double pitch = 1;
  if (!loop) {
    Recent& r = recent_[name];
    const uint64_t since = clock_ - r.at;
    // Returns without moving r.at, so merged repeats do not extend the window: of starts at 0, 20
    // and 40 ms, the second is dropped and the third plays. The seen flag keeps the very first
    // start from counting as a repeat when the clock is still near 0.
    if (r.seen && since < static_cast<uint64_t>(kSameSound * static_cast<float>(rate_))) return;
    if (clip->rises) {
      const bool run = r.seen && since < static_cast<uint64_t>(kRiseGap * static_cast<float>(rate_));
      r.step = run ? std::min(r.step + 1, kRiseSteps - 1) : 0;
      // Twelve semitones double the speed: step 4 is 7 semitones, a factor of about 1.5.
      pitch = std::pow(2.0, kRiseScale[r.step] / 12.0);
    }
    r.seen = true;
    r.at = clock_;
  }
  // The old sound loses its id here but stays in the list, fading out under the new one.
  if (voice != 0) stop(voice);
  if (voices_.size() >= kMaxVoices) {
    // Make room: the oldest one-shot goes first, a loop only if there is none.
    auto it = std::find_if(voices_.begin(), voices_.end(),
                           [](const Voice& v) { return v.bus == Bus::Effects && !v.loop; });
    if (it == voices_.end())
      it = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.bus == Bus::Effects; });
    if (it == voices_.end()) return;
    voices_.erase(it);
  }
  Voice v;
  v.clip = std::move(clip);
  v.name = name;
  v.id = voice;
  // A 44100 Hz clip on a 48000 Hz output steps 0.91875 samples, or twice that an octave up.
  // Starting with the double pitch keeps this from being an integer division.
  v.step = pitch * v.clip->rate / rate_;
  // Volume starts at its target, so only the edge fade shapes the start.
  v.volume = v.target = std::max(0.f, volume);
  v.fade_step = 1.f / (kEdgeFade * static_cast<float>(rate_));
  v.loop = loop;
  voices_.push_back(std::move(v));
}

void Mixer::set_volume(uint64_t voice, float volume) {
  for (Voice& v : voices_)
    if (v.id == voice && v.id != 0 && !v.ending) v.target = std::max(0.f, volume);
}

void Mixer::stop(uint64_t voice) {
  if (voice == 0) return;
  for (Voice& v : voices_)
    if (v.id == voice && !v.ending) {
      v.ending = true;
      // With id 0, later set_volume and stop calls no longer reach the fading sound.
      v.id = 0;  // a new sound of this voice is a new voice
      v.fade_step = -1.f / (kEdgeFade * static_cast<float>(rate_));
    }
}

void Mixer::stop_loops() {
  // Beds loop too; the bus test keeps them playing.
  for (Voice& v : voices_)
    if (v.bus == Bus::Effects && v.loop && !v.ending) {
      v.ending = true;
      v.id = 0;
      v.fade_step = -1.f / (kEdgeFade * static_cast<float>(rate_));
    }
}

void Mixer::start_bed(Bus bus, ClipRef clip, float fade_s) {
  for (Voice& v : voices_)
    if (v.bus == bus && !v.ending) {
      // Each call ends the running bed before adding another, so a bus has at most one that is not
      // ending, and returning here leaves nothing half done.
      if (clip && v.clip == clip) return;  // already playing
      v.ending = true;
      v.fade_step = -1.f / (fade_s * static_cast<float>(rate_));
    }
  // Checked after the loop, so that a null or empty clip still fades out the old bed.
  if (!clip || clip->samples.empty()) return;
  Voice v;
  v.clip = std::move(clip);
  v.bus = bus;
  v.step = static_cast<double>(v.clip->rate) / rate_;
  v.fade_step = 1.f / (fade_s * static_cast<float>(rate_));
  v.loop = true;
  voices_.push_back(std::move(v));
}

void Mixer::set_music(ClipRef music) { start_bed(Bus::Music, std::move(music), kBedFade); }
void Mixer::set_ambience(ClipRef ambience) { start_bed(Bus::Ambience, std::move(ambience), kBedFade); }

void Mixer::set_volumes(float listener, float music, float effects) {
  listener_ = std::clamp(listener, 0.f, 1.f);
  music_ = std::clamp(music, 0.f, 1.f);
  effects_ = std::clamp(effects, 0.f, 1.f);
}

void Mixer::mix(float* out, size_t frames) {
  // One-pole glides of about 10 ms for every volume; they land exactly, so
  // that a muted mixer is exactly silent.
  const float glide = 1.f - std::exp(-1.f / (0.01f * static_cast<float>(rate_)));
  auto approach = [glide](float& g, float target) {
    g += (target - g) * glide;
    if (std::abs(target - g) < 1e-4f) g = target;  // -80 dB: inaudible
  };
  const float release = std::exp(-1.f / (0.15f * static_cast<float>(rate_)));
  for (size_t i = 0; i < frames; ++i) {
    approach(g_listener_, listener_);
    approach(g_music_, music_);
    approach(g_effects_, effects_);
    float bus[3] = {0, 0, 0};
    for (Voice& v : voices_) {
      if (v.fade <= 0 && v.ending) continue;
      const size_t len = v.clip->samples.size();
      // Must come before sample_at. Wrapping with fmod keeps the fraction: 100.4 in a clip of 100
      // samples becomes 0.4.
      if (v.position >= static_cast<double>(len)) {
        if (!v.loop) {
          v.ending = true;
          v.fade = 0;
          continue;
        }
        v.position = std::fmod(v.position, static_cast<double>(len));
      }
      v.fade = std::clamp(v.fade + v.fade_step, 0.f, 1.f);
      approach(v.volume, v.target);
      bus[static_cast<int>(v.bus)] += sample_at(v) * v.volume * v.fade;
      v.position += v.step;
    }
    // Ambience follows the effects volume. The indices are the order of the Bus enum.
    const float effects = bus[0] * g_effects_, music = bus[1] * g_music_, ambience = bus[2] * g_effects_;
    float x = (effects + music + ambience) * g_listener_;
    // Peak limiter: the envelope follows peaks at once and lets go slowly, and
    // the gain keeps the output at or under the limit.
    limiter_env_ = std::max(std::abs(x), limiter_env_ * release);
    // The envelope is never below the current sample, so a peak of 1.78 is scaled by at most 0.5
    // and comes out no higher than 0.89.
    if (limiter_env_ > kLimit) x *= kLimit / limiter_env_;
    out[i] = x;
    // Bus levels are taken before the listener volume and the limiter, so they still show sound
    // while the output is muted.
    levels_.effects += static_cast<double>(effects) * effects;
    levels_.music += static_cast<double>(music) * music;
    levels_.ambience += static_cast<double>(ambience) * ambience;
    levels_.out += static_cast<double>(x) * x;
    levels_.peak = std::max(levels_.peak, std::abs(x));
    ++clock_;
  }
  levels_.frames += frames;
  // Ended voices are removed only after the loop, so until then they count in voice_count and
  // towards kMaxVoices.
  std::erase_if(voices_, [](const Voice& v) { return v.ending && v.fade <= 0; });
}

Levels Mixer::take_levels() {
  Levels l = levels_;
  levels_ = {};
  return l;
}

}  // namespace ob::sound
