#pragma once
// A small sound designer's toolkit: oscillators, noise, envelopes, filters,
// pitch sweeps and layering. Everything renders mono floats at a given rate
// and is deterministic (noise is seeded), so a sound is the same on every run.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ob::sound {

using Buffer = std::vector<float>;

// Seeded white noise (xorshift): the same seed gives the same noise.
class Noise {
 public:
  explicit Noise(uint32_t seed = 1) : state_(seed ? seed : 1) {}
  float white();  // [-1, 1]
 private:
  uint32_t state_;
};

// A seeded stream of draws (splitmix64): the sound's own randomness, apart
// from the game's, so that what is heard never moves what happens.
class Stream {
 public:
  explicit Stream(uint64_t seed = 1) : state_(seed) {}
  uint64_t next();
  double uniform();                        // [0, 1)
  float between(float lo, float hi);       // [lo, hi)
  int below(int n);                        // 0 .. n-1 (0 when n <= 0)
  bool chance(float p) { return uniform() < p; }
 private:
  uint64_t state_;
};

enum class Wave { Sine, Triangle, Saw, Square, Noise };

// A glide from one value to another over `time` seconds, exponential (as the
// ear hears pitch and cutoff), then held.
struct Sweep {
  float from = 440;
  float to = 440;
  float time = 0;
  float at(float t) const;
};

// Attack, decay to a sustain level, hold, release (seconds). Curved segments:
// linear attack, exponential-looking decay and release.
struct Envelope {
  float attack = 0.005f;
  float decay = 0.1f;
  float sustain = 0;
  float hold = 0;      // seconds at the sustain level after the decay
  float release = 0.05f;
  float length() const { return attack + decay + hold + release; }
  float at(float t) const;
};

// Band-limited-enough oscillator with a running phase (a few harmonics for
// saw and square so high notes do not alias harshly).
class Oscillator {
 public:
  Oscillator(Wave wave, int rate, uint32_t seed = 1) : wave_(wave), rate_(rate), noise_(seed) {}
  float next(float frequency);
 private:
  Wave wave_;
  int rate_;
  double phase_ = 0;
  Noise noise_;
};

// Second-order filter (the usual cookbook biquad); the cutoff may change per
// sample.
class Biquad {
 public:
  enum class Type { Lowpass, Highpass, Bandpass };
  Biquad(Type type, int rate) : type_(type), rate_(rate) {}
  void set(float cutoff, float q);
  float process(float x);
 private:
  Type type_;
  int rate_;
  float b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
  float cutoff_ = -1, q_ = -1;
};

// One layer of a designed sound: a source through an optional filter, shaped
// by an envelope, started `offset` seconds into the sound.
struct Layer {
  Wave wave = Wave::Sine;
  Sweep pitch{440, 440, 0};
  Envelope env;
  float gain = 0.5f;
  float offset = 0;
  enum class Filter { None, Lowpass, Highpass, Bandpass } filter = Filter::None;
  Sweep cutoff{2000, 2000, 0};
  float q = 0.707f;
  float vibrato_hz = 0;     // pitch wobble rate
  float vibrato_depth = 0;  // in semitones
  float tremolo_hz = 0;     // level wobble (rotors, alarms)
  float tremolo_depth = 0;  // 0..1
  uint32_t seed = 1;        // for noise layers
};

// Renders one layer into `out` (mixed in), growing `out` as needed.
void render_layer(const Layer& layer, int rate, Buffer& out);

// Adds `src` times `gain` into `dst` from sample `at` on (layering).
void mix_into(Buffer& dst, const Buffer& src, float gain, size_t at = 0);

// Short fades at both ends so that a sound never starts or stops with a click.
void fade_edges(Buffer& b, int rate, float seconds = 0.004f);

// Makes a buffer loop seamlessly: its last `seconds` are crossfaded into its
// start and cut off, so the end runs straight into the beginning.
void make_loop(Buffer& b, int rate, float seconds);

// A small feedback-delay echo (space, bells), mixed into the buffer itself.
void echo(Buffer& b, int rate, float delay_s, float feedback, float wet);

// Scales the buffer so that its peak is `peak`.
void normalize(Buffer& b, float peak);

float peak_of(const Buffer& b);
float rms_of(const Buffer& b);

}  // namespace ob::sound
