#include "sound/designs.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <map>

namespace ob::sound {

namespace {

using F = Layer::Filter;

// Loops render this much past their end; it is crossfaded into their start,
// where the filters begin from rest.
constexpr float kLoopOverlap = 0.03f;

// Layer builders: a tone, a noise, each with its envelope; the table below
// reads as the sound designer's recipe.
Layer tone(Wave w, float f0, float f1, float sweep, Envelope e, float gain, float offset = 0) {
  Layer l;
  l.wave = w;
  l.pitch = {f0, f1, sweep};
  l.env = e;
  l.gain = gain;
  l.offset = offset;
  return l;
}

Layer noise(F filter, float c0, float c1, float sweep, float q, Envelope e, float gain, float offset = 0,
            uint32_t seed = 7) {
  Layer l;
  l.wave = Wave::Noise;
  l.filter = filter;
  l.cutoff = {c0, c1, sweep};
  l.q = q;
  l.env = e;
  l.gain = gain;
  l.offset = offset;
  l.seed = seed;
  return l;
}

Layer filtered(Layer l, F filter, float c0, float c1, float sweep, float q = 0.707f) {
  l.filter = filter;
  l.cutoff = {c0, c1, sweep};
  l.q = q;
  return l;
}

Layer wobble(Layer l, float vib_hz, float vib_semitones, float trem_hz, float trem_depth) {
  l.vibrato_hz = vib_hz;
  l.vibrato_depth = vib_semitones;
  l.tremolo_hz = trem_hz;
  l.tremolo_depth = trem_depth;
  return l;
}

// attack, decay, sustain, hold, release
Envelope env(float a, float d, float s = 0, float h = 0, float r = 0.01f) { return {a, d, s, h, r}; }
// Steady level for loops, exactly `seconds` long: the mixer fades a loop in
// and out, and whole cycles of every tone make the seam inaudible.
Envelope steady(float seconds) { return {0, 0, 1, seconds + kLoopOverlap, 0}; }

std::map<std::string, Design, std::less<>> make_table() {
  std::map<std::string, Design, std::less<>> t;

  // A pickaxe on rock: a hard metallic tick, the ring of the pick, the thud of
  // the blow and a spray of grit.
  t["dig"] = {{noise(F::Highpass, 3500, 3500, 0, 0.7f, env(0.0005f, 0.03f), 0.9f),
               tone(Wave::Sine, 2150, 2100, 0.1f, env(0.001f, 0.09f), 0.25f),
               tone(Wave::Sine, 3240, 3200, 0.1f, env(0.001f, 0.06f), 0.15f),
               tone(Wave::Sine, 260, 130, 0.08f, env(0.001f, 0.08f), 0.55f),
               noise(F::Bandpass, 1400, 600, 0.2f, 1.2f, env(0.004f, 0.18f), 0.6f, 0.015f, 11)},
              0.55f};
  t["dig"].takes = 4;

  // Picking something up: two quick rising blips.
  t["collect"] = {{tone(Wave::Triangle, 660, 990, 0.05f, env(0.002f, 0.07f), 0.6f),
                   tone(Wave::Sine, 1320, 1320, 0, env(0.002f, 0.16f), 0.5f, 0.06f),
                   tone(Wave::Sine, 1980, 1980, 0, env(0.002f, 0.10f), 0.15f, 0.06f)},
                  0.45f, false, 0, 0.09f, 0.25f, 0.25f};
  t["collect"].takes = 4;

  // Banking one unit: a small bell; each unit of a run rings a step higher.
  t["transfer"] = {{tone(Wave::Sine, 1046.5f, 1046.5f, 0, env(0.002f, 0.35f), 0.7f),
                    tone(Wave::Sine, 2093, 2093, 0, env(0.002f, 0.18f), 0.25f),
                    tone(Wave::Sine, 2890, 2890, 0, env(0.001f, 0.08f), 0.12f)},
                   0.35f, false, 0, 0, 0, 0, true};
  t["transfer"].takes = 3;
  t["transfer"].spread_cents = 12;  // the run's own steps carry the tune

  // Paying for a machine: a bright rising arpeggio with a sparkle.
  t["purchased"] = {{tone(Wave::Triangle, 523.3f, 523.3f, 0, env(0.003f, 0.25f), 0.5f),
                     tone(Wave::Triangle, 659.3f, 659.3f, 0, env(0.003f, 0.25f), 0.5f, 0.07f),
                     tone(Wave::Triangle, 784, 784, 0, env(0.003f, 0.25f), 0.5f, 0.14f),
                     tone(Wave::Sine, 1046.5f, 1046.5f, 0, env(0.003f, 0.5f), 0.6f, 0.21f),
                     noise(F::Highpass, 6000, 6000, 0, 0.7f, env(0.01f, 0.3f), 0.12f, 0.21f, 5)},
                    0.5f, false, 0, 0.11f, 0.3f, 0.2f};

  // Refused: a low, dull double buzz going down.
  t["error"] = {{filtered(tone(Wave::Square, 220, 220, 0, env(0.004f, 0.02f, 0.8f, 0.08f, 0.03f), 0.5f),
                          F::Lowpass, 1100, 1100, 0),
                 filtered(tone(Wave::Square, 175, 175, 0, env(0.004f, 0.02f, 0.8f, 0.12f, 0.05f), 0.5f, 0.15f),
                          F::Lowpass, 900, 900, 0)},
                0.45f};

  // A button: a tiny dry tick.
  t["click"] = {{tone(Wave::Sine, 1900, 1100, 0.02f, env(0.0005f, 0.025f), 0.6f),
                 noise(F::Highpass, 5000, 5000, 0, 0.7f, env(0.0003f, 0.008f), 0.4f, 0, 3)},
                0.3f};
  t["click"].takes = 4;
  t["click"].spread_cents = 100;

  // A gate opening: motors straining up, a heavy grind, and the latch at the end.
  t["gates"] = {{filtered(tone(Wave::Saw, 96, 144, 1.6f, env(0.3f, 0.2f, 0.8f, 1.1f, 0.4f), 0.5f), F::Lowpass, 500,
                          1200, 1.6f),
                 noise(F::Lowpass, 300, 900, 1.6f, 1.0f, env(0.2f, 0.3f, 0.7f, 1.0f, 0.4f), 0.6f, 0, 9),
                 tone(Wave::Sine, 620, 600, 0.2f, env(0.001f, 0.5f), 0.35f, 1.7f),
                 tone(Wave::Sine, 965, 950, 0.2f, env(0.001f, 0.35f), 0.25f, 1.7f),
                 tone(Wave::Sine, 220, 130, 0.12f, env(0.001f, 0.2f), 0.5f, 1.7f)},
                0.5f};

  // A reward: a shimmering major chord, note after note.
  t["success"] = {{tone(Wave::Sine, 784, 784, 0, env(0.005f, 0.6f), 0.4f),
                   tone(Wave::Sine, 987.8f, 987.8f, 0, env(0.005f, 0.6f), 0.4f, 0.05f),
                   tone(Wave::Sine, 1174.7f, 1174.7f, 0, env(0.005f, 0.6f), 0.4f, 0.10f),
                   tone(Wave::Sine, 1568, 1568, 0, env(0.005f, 0.8f), 0.4f, 0.15f),
                   wobble(tone(Wave::Triangle, 3136, 3136, 0, env(0.05f, 0.5f), 0.05f, 0.15f), 0, 0, 18, 0.8f)},
                  0.45f, false, 0, 0.13f, 0.35f, 0.3f};

  // A thief makes off with something: a sly falling swish.
  t["steal"] = {{noise(F::Bandpass, 3200, 400, 0.35f, 2.5f, env(0.02f, 0.35f), 1.0f, 0, 13),
                 tone(Wave::Triangle, 900, 260, 0.35f, env(0.01f, 0.35f), 0.4f)},
                0.45f};

  // A drone's drill at the rock: a rough, stuttering grind.
  t["drone_dig"] = {{wobble(noise(F::Bandpass, 1300, 1300, 0, 1.5f, steady(1.0f), 0.9f, 0, 17), 0, 0, 14, 0.7f),
                     filtered(tone(Wave::Saw, 180, 180, 0, steady(1.0f), 0.35f), F::Lowpass, 1100, 1100, 0)},
                    0.22f, true, 1.0f};
  t["drone_dig"].spread_cents = 80;

  // Turret fire while it holds a target: a laser shot every quarter second.
  t["turret_fire"] = {{tone(Wave::Square, 1500, 260, 0.13f, env(0.001f, 0.14f), 0.5f),
                       noise(F::Highpass, 2500, 2500, 0, 0.7f, env(0.001f, 0.03f), 0.4f, 0, 19),
                       tone(Wave::Sine, 280, 150, 0.06f, env(0.001f, 0.07f), 0.4f)},
                      0.3f, true, 0.25f};
  t["turret_fire"].spread_cents = 80;

  // A thief lands: an alien two-tone warble.
  t["thief_alarm"] = {{wobble(tone(Wave::Triangle, 740, 740, 0, env(0.02f, 0.1f, 0.9f, 0.9f, 0.15f), 0.5f), 3.5f,
                              3.0f, 0, 0),
                       wobble(tone(Wave::Sine, 1480, 1480, 0, env(0.02f, 0.1f, 0.9f, 0.9f, 0.15f), 0.2f), 3.5f, 3.0f,
                              0, 0)},
                      0.35f};

  // A thief dies: a pop and a sinking, wobbling whine.
  t["thief_death"] = {{noise(F::Lowpass, 1800, 300, 0.1f, 0.9f, env(0.001f, 0.1f), 0.8f, 0, 23),
                       wobble(filtered(tone(Wave::Saw, 620, 140, 0.7f, env(0.005f, 0.75f), 0.5f), F::Lowpass, 3000,
                                       700, 0.7f),
                              11, 1.0f, 0, 0)},
                      0.45f};

  // A drone in flight: a buzzing rotor.
  t["drone_rotor"] = {{wobble(filtered(tone(Wave::Saw, 150, 150, 0, steady(1.0f), 0.6f), F::Lowpass, 1200, 1200, 0), 0,
                              0, 24, 0.6f),
                       wobble(noise(F::Bandpass, 380, 380, 0, 1.0f, steady(1.0f), 0.5f, 0, 29), 0, 0, 24, 0.5f)},
                      0.16f, true, 1.0f};
  t["drone_rotor"].spread_cents = 80;

  // A drill at work: a whining motor and chattering bit.
  t["machine_drill"] = {{filtered(tone(Wave::Saw, 148, 148, 0, steady(1.0f), 0.5f), F::Lowpass, 1400, 1400, 0),
                         wobble(noise(F::Bandpass, 2600, 2600, 0, 3.0f, steady(1.0f), 0.7f, 0, 31), 0, 0, 9, 0.6f),
                         tone(Wave::Sine, 440, 440, 0, steady(1.0f), 0.08f)},
                        0.16f, true, 1.0f};
  t["machine_drill"].spread_cents = 80;

  // A pump: a slow chug with a hiss.
  t["machine_pump"] = {{tone(Wave::Triangle, 190, 120, 0.15f, env(0.005f, 0.3f), 0.8f),
                        tone(Wave::Triangle, 190, 120, 0.15f, env(0.005f, 0.3f), 0.8f, 0.6f),
                        noise(F::Highpass, 3000, 3000, 0, 0.7f, env(0.05f, 0.25f), 0.2f, 0.3f, 37),
                        noise(F::Highpass, 3000, 3000, 0, 0.7f, env(0.05f, 0.25f), 0.2f, 0.9f, 41)},
                       0.2f, true, 1.2f};
  t["machine_pump"].spread_cents = 80;

  // Power and solar plants: a steady electric hum, slowly breathing.
  t["machine_hum"] = {{wobble(tone(Wave::Sine, 150, 150, 0, steady(2.0f), 0.25f), 0, 0, 0.5f, 0.3f),
                       tone(Wave::Triangle, 300, 300, 0, steady(2.0f), 0.35f),
                       tone(Wave::Triangle, 450, 450, 0, steady(2.0f), 0.2f),
                       noise(F::Bandpass, 4200, 4200, 0, 4.0f, steady(2.0f), 0.08f, 0, 43)},
                      0.14f, true, 2.0f};
  t["machine_hum"].spread_cents = 80;

  // A rock spawner: a heavy press stroke with a metal clank.
  t["machine_press"] = {{tone(Wave::Triangle, 280, 150, 0.2f, env(0.003f, 0.35f), 0.8f),
                         noise(F::Lowpass, 1600, 400, 0.3f, 0.8f, env(0.003f, 0.3f), 0.5f, 0, 47),
                         tone(Wave::Sine, 780, 770, 0.1f, env(0.001f, 0.2f), 0.2f, 0.02f),
                         filtered(tone(Wave::Saw, 120, 120, 0, steady(1.4f), 0.15f), F::Lowpass, 600, 600, 0)},
                        0.22f, true, 1.5f};
  t["machine_press"].spread_cents = 80;

  // The ship lifting off: a rumble that swells and rises.
  t["ship_launch"] = {{noise(F::Lowpass, 200, 900, 3.0f, 0.9f, env(0.8f, 1.0f, 0.7f, 2.0f, 2.0f), 1.0f, 0, 53),
                       filtered(tone(Wave::Saw, 76, 220, 4.0f, env(1.0f, 1.0f, 0.7f, 2.0f, 1.8f), 0.5f), F::Lowpass,
                                400, 1200, 4.0f),
                       noise(F::Bandpass, 1800, 3500, 4.0f, 1.0f, env(1.5f, 1.0f, 0.6f, 1.5f, 1.8f), 0.25f, 0, 59)},
                      0.6f};
  return t;
}

const std::map<std::string, Design, std::less<>>& table() {
  static const auto t = make_table();
  return t;
}

}  // namespace

const Design* find_design(std::string_view clip) {
  const auto& t = table();
  auto it = t.find(clip);
  return it == t.end() ? nullptr : &it->second;
}

std::vector<std::string> design_names() {
  std::vector<std::string> out;
  for (const auto& [name, d] : table()) out.push_back(name);
  return out;
}

Buffer render_design(const Design& d, int rate, int take) {
  Buffer out;
  for (size_t i = 0; i < d.layers.size(); ++i) {
    Layer l = d.layers[i];
    if (take > 0) {
      // Another take: its own grain, a ring a little off the first, the
      // layers balanced and decaying a little differently.
      const float k = static_cast<float>(take), n = static_cast<float>(i);
      l.seed = l.seed * 7919u + static_cast<uint32_t>(take) * 104729u;
      // A tuned sound (the banking chime plays a tune) keeps its pitch.
      const float detune = d.rises ? 1.f : 1 + 0.03f * std::sin(2.1f * k + 1.3f * n);
      l.pitch.from *= detune;
      l.pitch.to *= detune;
      if (l.filter != Layer::Filter::None) {
        l.cutoff.from *= 1 + 0.12f * std::cos(1.7f * k + n);
        l.cutoff.to *= 1 + 0.12f * std::cos(1.7f * k + n);
      }
      l.gain *= 1 + 0.3f * std::sin(2.9f * k + 0.7f * n);
      l.env.decay *= 1 + 0.18f * std::cos(1.1f * k + 2.3f * n);
      l.offset *= 1 + 0.1f * std::sin(k + n);
    }
    render_layer(l, rate, out);
  }
  if (d.echo_wet > 0) {
    // Room for the echo to ring out.
    out.resize(out.size() + static_cast<size_t>(d.echo_delay * rate * 4), 0.f);
    echo(out, rate, d.echo_delay, d.echo_feedback, d.echo_wet);
  }
  if (d.loop) {
    const size_t n = static_cast<size_t>((d.loop_length > 0 ? d.loop_length : 1.f) * rate);
    const size_t x = static_cast<size_t>(kLoopOverlap * rate);
    if (out.size() >= n + x) {
      for (size_t i = 0; i < x; ++i) {
        const float u = (static_cast<float>(i) + 0.5f) / static_cast<float>(x) * std::numbers::pi_v<float> / 2;
        out[i] = out[i] * std::sin(u) + out[n + i] * std::cos(u);
      }
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(n), out.begin() + static_cast<std::ptrdiff_t>(n + x));
    }
    // Whatever rings past the loop's end carries on into its start.
    Buffer folded(n, 0.f);
    for (size_t i = 0; i < out.size(); ++i) folded[i % n] += out[i];
    out = std::move(folded);
  } else {
    fade_edges(out, rate, 0.003f);
  }
  normalize(out, d.level);
  return out;
}

Buffer render_clip(std::string_view clip, int rate, int take) {
  const Design* d = find_design(clip);
  return d ? render_design(*d, rate, take) : Buffer{};
}

}  // namespace ob::sound
