#include "sound/music.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ob::sound {

namespace {

// Integer draws from our own noise so that a seed means the same piece with
// every standard library.
class Dice {
 public:
  explicit Dice(uint32_t seed) : noise_(seed * 2654435761u + 12345u) {}
  int below(int n) {
    const float u = (noise_.white() + 1) * 0.5f;
    return std::clamp(static_cast<int>(u * static_cast<float>(n)), 0, n - 1);
  }
  bool chance(float p) { return (noise_.white() + 1) * 0.5f < p; }

 private:
  Noise noise_;
};

// Music sits under the effects, whose peaks are near 0.5.
constexpr float kMusicPeak = 0.32f;

float midi_hz(float m) { return 440.f * std::pow(2.f, (m - 69.f) / 12.f); }

constexpr std::array<int, 7> kMajor = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kMinor = {0, 2, 3, 5, 7, 8, 10};

int degree_semitones(const MusicPlan& p, int degree) {
  const auto& scale = p.minor ? kMinor : kMajor;
  const int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
  return scale[static_cast<size_t>(degree - octave * 7)] + 12 * octave;
}

// Renders a finished piece of `length` samples into the loop: what rings past
// the end is laid over the start, where it would sound on the next turn.
void fold_into(Buffer& loop, const Buffer& long_take) {
  for (size_t i = 0; i < long_take.size(); ++i) loop[i % loop.size()] += long_take[i];
}

}  // namespace

uint32_t scene_seed(std::string_view scene) {
  uint32_t h = 2166136261u;
  for (unsigned char c : scene) {
    h ^= c;
    h *= 16777619u;
  }
  return h ? h : 1;
}

MusicPlan plan_music(uint32_t seed) {
  Dice dice(seed);
  MusicPlan p;
  // Calm progressions that come home at the end of the loop.
  static const std::vector<std::vector<int>> kProgressions = {
      {0, 5, 3, 4}, {0, 4, 5, 3}, {5, 3, 0, 4}, {0, 2, 3, 4}, {0, 3, 5, 4}, {3, 0, 4, 5}};
  p.minor = dice.chance(0.35f);
  p.root_midi = 41 + dice.below(8);  // F2 .. C3
  p.bpm = 60.f + 4.f * static_cast<float>(dice.below(4));
  const auto& prog = kProgressions[static_cast<size_t>(dice.below(static_cast<int>(kProgressions.size())))];
  for (int pass = 0; pass < 2; ++pass)
    for (int d : prog) p.chords.push_back(d);
  // The second pass ends on the home chord, so the loop closes.
  p.chords.back() = dice.chance(0.5f) ? 4 : 0;
  p.bars = static_cast<int>(p.chords.size()) * 2;

  // Melody: a gentle walk over the scale two octaves above the bass, leaning on
  // chord tones at the start of each bar, with rests to breathe.
  int degree = 7 + 2 * dice.below(2);
  for (int bar = 0; bar < p.bars; ++bar) {
    const int chord = p.chords[static_cast<size_t>(bar / 2)];
    float beat = 0;
    while (beat < 4) {
      const float left = 4 - beat;
      float len = std::min(left, dice.chance(0.4f) ? 0.5f : (dice.chance(0.5f) ? 1.f : 2.f));
      if (beat == 0) {
        // A chord tone, the nearest to where the tune is.
        const int tones[3] = {chord, chord + 2, chord + 4};
        int best = degree;
        int dist = 99;
        for (int t : tones)
          for (int oct = 7; oct <= 14; oct += 7) {
            const int cand = t + oct;
            if (std::abs(cand - degree) < dist) dist = std::abs(cand - degree), best = cand;
          }
        degree = std::clamp(best, 5, 16);
      } else {
        static const int kSteps[] = {-2, -1, -1, 0, 1, 1, 2};
        degree = std::clamp(degree + kSteps[dice.below(7)], 5, 16);
      }
      const bool rest = beat > 0 && dice.chance(0.25f);
      if (!rest)
        p.melody.push_back({static_cast<float>(bar * 4) + beat, len,
                            p.root_midi + 24 + degree_semitones(p, degree)});
      beat += len;
    }
  }
  return p;
}

Buffer render_music(const MusicPlan& p, int rate) {
  const float beat_s = 60.f / p.bpm;
  const size_t n = static_cast<size_t>(p.seconds() * static_cast<float>(rate));
  Buffer take(n, 0.f);

  // Pads: the chord's three notes (and its seventh, softly) as detuned soft
  // tones through a dark filter, slow to swell.
  for (size_t c = 0; c < p.chords.size(); ++c) {
    const int d = p.chords[c];
    const float start = static_cast<float>(c) * 8 * beat_s;
    const int voicing[4] = {d, d + 2, d + 4, d + 6};
    for (int v = 0; v < 4; ++v) {
      const float m = static_cast<float>(p.root_midi + 12 + degree_semitones(p, voicing[v]));
      for (float detune : {-0.07f, 0.07f}) {
        Layer l;
        l.wave = Wave::Triangle;
        l.pitch = {midi_hz(m + detune), midi_hz(m + detune), 0};
        l.env = {1.2f, 1.0f, 0.75f, 8 * beat_s - 2.2f, 1.6f};
        l.gain = v == 3 ? 0.05f : 0.09f;
        l.offset = start;
        l.filter = Layer::Filter::Lowpass;
        l.cutoff = {700, 1100, 4 * beat_s};
        render_layer(l, rate, take);
      }
    }
    // Bass: the root on the first and third beat of each bar.
    for (int hit = 0; hit < 4; ++hit) {
      Layer b;
      b.wave = Wave::Sine;
      const float f = midi_hz(static_cast<float>(p.root_midi + degree_semitones(p, d % 7)));
      b.pitch = {f, f, 0};
      b.env = {0.01f, 1.2f, 0.3f, 0.2f, 0.4f};
      b.gain = 0.22f;
      b.offset = start + static_cast<float>(hit) * 2 * beat_s;
      render_layer(b, rate, take);
    }
  }

  // Melody: a soft bell (a sine with a quiet overtone), with an echo below.
  Buffer melody;
  for (const auto& note : p.melody) {
    const float f = midi_hz(static_cast<float>(note.midi));
    const float len = std::max(0.3f, note.beats * beat_s);
    Layer l;
    l.wave = Wave::Sine;
    l.pitch = {f, f, 0};
    l.env = {0.01f, len * 0.6f, 0.25f, len * 0.2f, 0.5f};
    l.gain = 0.16f;
    l.offset = note.beat * beat_s;
    l.vibrato_hz = 4.5f;
    l.vibrato_depth = 0.08f;
    render_layer(l, rate, melody);
    Layer o = l;
    o.pitch = {f * 2, f * 2, 0};
    o.env = {0.005f, 0.25f, 0, 0, 0.05f};
    o.gain = 0.05f;
    render_layer(o, rate, melody);
  }
  melody.resize(melody.size() + static_cast<size_t>(3 * beat_s * static_cast<float>(rate)), 0.f);
  echo(melody, rate, beat_s * 0.75f, 0.35f, 0.35f);
  mix_into(take, melody, 1.f);

  Buffer loop(n, 0.f);
  fold_into(loop, take);
  normalize(loop, kMusicPeak);
  return loop;
}

Buffer render_ambience(uint32_t seed, int rate, float seconds) {
  Dice dice(seed ^ 0x9e3779b9u);
  const float tail = 3;
  const float total = seconds + tail;
  const size_t n = static_cast<size_t>(total * static_cast<float>(rate));
  Buffer out(n, 0.f);

  // The rumble: deep noise, slowly breathing.
  const float rumble_hz = 70.f + 10.f * static_cast<float>(dice.below(6));
  const float wind_lo = 250.f + 50.f * static_cast<float>(dice.below(5));
  const float wind_hi = wind_lo * (2.5f + 0.5f * static_cast<float>(dice.below(3)));
  const float drift = 1.f / (6.f + 2.f * static_cast<float>(dice.below(4)));
  Noise a(seed | 1), b((seed >> 3) | 1);
  Biquad rumble(Biquad::Type::Lowpass, rate), wind(Biquad::Type::Bandpass, rate);
  rumble.set(rumble_hz, 0.8f);
  const float tau = 2 * std::numbers::pi_v<float>;
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(rate);
    const float breathe = 0.75f + 0.25f * std::sin(tau * t / 11.f);
    out[i] += rumble.process(a.white()) * 0.9f * breathe;
    const float u = 0.5f + 0.5f * std::sin(tau * drift * t);
    wind.set(wind_lo * std::pow(wind_hi / wind_lo, u), 1.5f);
    out[i] += wind.process(b.white()) * 0.12f * (0.6f + 0.4f * u);
  }

  // Far-off pings, now and then: the station's beacons and settling metal.
  Buffer pings;
  float t = 1.f + static_cast<float>(dice.below(3));
  while (t < seconds) {
    Layer l;
    l.wave = Wave::Sine;
    const float f = 600.f * std::pow(2.f, static_cast<float>(dice.below(12)) / 12.f);
    l.pitch = {f, f * 0.995f, 1.5f};
    l.env = {0.01f, 1.6f, 0, 0, 0.1f};
    l.gain = 0.05f;
    l.offset = t;
    render_layer(l, rate, pings);
    t += 3.f + static_cast<float>(dice.below(5));
  }
  pings.resize(n, 0.f);
  echo(pings, rate, 0.45f, 0.5f, 0.6f);
  mix_into(out, pings, 1.f);

  make_loop(out, rate, tail);
  normalize(out, 0.3f);
  return out;
}

}  // namespace ob::sound
