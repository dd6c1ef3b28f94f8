/*
 * Derives a short sound from a hash of a clip name, renders it to samples, and mixes playing
 * voices into one mono buffer. clip_sound picks the parameters and synthesize renders them; the
 * mixer shares ownership of the finished samples and keeps a read position for each voice. The
 * mixer's gain carries over from one mix call to the next, so level changes stay smooth across
 * buffer borders.
 */
#include "app/synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ob {

namespace {

uint64_t fnv1a(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // Final mix so that names differing in one letter differ in every field.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

float wave_at(ClipSound::Wave w, double phase) {
  const double x = phase - std::floor(phase);  // cycles, [0, 1)
  switch (w) {
    case ClipSound::Wave::Sine: return static_cast<float>(std::sin(2 * std::numbers::pi * x));
    case ClipSound::Wave::Triangle: return static_cast<float>(x < 0.5 ? 4 * x - 1 : 3 - 4 * x);
    case ClipSound::Wave::Square: {
      // A few odd harmonics: square-ish without harsh aliasing.
      double s = 0;
      for (int k = 1; k <= 7; k += 2) s += std::sin(2 * std::numbers::pi * k * x) / k;
      // 4 / pi scales the series to a unit square wave, and 0.8 leaves room for the overshoot of a
      // series cut short.
      return static_cast<float>(s * 4 / std::numbers::pi * 0.8);
    }
    case ClipSound::Wave::Saw: {
      double s = 0;
      for (int k = 1; k <= 6; ++k) s += std::sin(2 * std::numbers::pi * k * x) / k;
      return static_cast<float>(s * 2 / std::numbers::pi * 0.8);
    }
  }
  return 0;
}

}  // namespace

ClipSound clip_sound(std::string_view name) {
  const uint64_t h = fnv1a(name);
  ClipSound s;
  // Each property reads its own bits of the hash, so the choices vary independently of each other.
  s.wave = static_cast<ClipSound::Wave>(h % 4);
  // Two octaves of semitones from A3.
  s.frequency = 220.f * std::pow(2.f, static_cast<float>((h >> 8) % 24) / 12.f);
  s.duration = 0.12f + 0.06f * static_cast<float>((h >> 16) % 8);
  s.attack = 0.004f + 0.008f * static_cast<float>((h >> 24) % 4);
  // One of -0.5, -0.25, 0, 0.25 or 0.5 octaves.
  s.sweep = 0.25f * (static_cast<float>((h >> 32) % 5) - 2.f);
  s.second_note = (h >> 40) % 3 == 0;
  return s;
}

std::vector<float> synthesize(const ClipSound& s, int sample_rate) {
  // A negative duration counts as zero and gives no samples, so the divisions by duration below
  // are not reached.
  const size_t n = static_cast<size_t>(std::max(0.f, s.duration) * static_cast<float>(sample_rate));
  std::vector<float> out(n);
  const double rate = sample_rate;
  const double release = 0.012;  // fades the last samples so the end never clicks
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double u = t / s.duration;
    double f = s.frequency * std::pow(2.0, s.sweep * u);
    if (s.second_note && u >= 0.5) f *= 1.5;
    // Phase is accumulated rather than computed from t, so the sweep and the jump to the second
    // note bend the wave without a break.
    phase += f / rate;
    // A linear rise, then a decay that would reach e^-3, about 5 %, one full duration after the
    // attack.
    double env = t < s.attack ? t / s.attack : std::exp(-3.0 * (t - s.attack) / s.duration);
    env *= std::clamp((s.duration - t) / release, 0.0, 1.0);
    out[i] = static_cast<float>(0.4 * env * wave_at(s.wave, phase));
  }
  return out;
}

std::vector<float> synthesize_clip(std::string_view name, int sample_rate) {
  if (name.empty()) return {};
  return synthesize(clip_sound(name), sample_rate);
}

void Mixer::play(Samples samples, const std::string& clip, float volume, bool loop) {
  // mix dereferences the samples and restarts loops at index 0, so a null or empty buffer must not
  // become a voice.
  if (!samples || samples->empty()) return;
  if (loop) std::erase_if(voices_, [&](const Voice& v) { return v.loop && v.clip == clip; });
  if (voices_.size() >= kMaxVoices) {
    // Drop the oldest one-shot (a loop if there is none) to make room.
    auto it = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.loop; });
    voices_.erase(it == voices_.end() ? voices_.begin() : it);
  }
  voices_.push_back({std::move(samples), clip, 0, std::max(0.f, volume), loop});
}

void Mixer::stop(const std::string& clip) {
  std::erase_if(voices_, [&](const Voice& v) { return v.clip == clip; });
}

void Mixer::mix(float* out, size_t frames) {
  std::fill(out, out + frames, 0.f);
  for (auto& v : voices_) {
    const std::vector<float>& s = *v.samples;
    for (size_t i = 0; i < frames; ++i) {
      if (v.position >= s.size()) {
        if (!v.loop) break;
        v.position = 0;
      }
      out[i] += s[v.position++] * v.volume;
    }
  }
  std::erase_if(voices_, [](const Voice& v) { return !v.loop && v.position >= v.samples->size(); });
  for (size_t i = 0; i < frames; ++i) {
    // Closes 0.5 % of the gap per sample, about 63 % after 200 samples; the next line ends the
    // approach once the gap is negligible.
    gain_ += (target_gain_ - gain_) * 0.005f;
    if (std::abs(target_gain_ - gain_) < 1e-4f) gain_ = target_gain_;
    out[i] = std::clamp(out[i] * gain_, -1.f, 1.f);
  }
}

}  // namespace ob
