/*
 * Synthesises sounds as mono floats. render_layer pulls samples from an oscillator, passes them
 * through an optional filter, scales them by envelope and tremolo, and adds them to a buffer that
 * may already hold other layers. The remaining buffer functions work on a finished mix in place.
 * Oscillator phase, filter history and random state advance with each call, so samples must be
 * asked for in order, while Sweep and Envelope depend on the given time alone.
 */
#include "sound/dsp.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ob::sound {

namespace {
constexpr double kTau = 2 * std::numbers::pi;
}

// The three shifts never turn a nonzero state into zero, and zero would stay zero for good, which
// is why the constructor replaces a zero seed.
float Noise::white() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return static_cast<float>(state_) / 2147483648.f - 1.f;
}

// The state is a plain counter with an odd step, so a zero seed works as well as another; the
// multiplications and shifts only scramble the returned copy.
uint64_t Stream::next() {
  uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so 1 is never
// reached.
double Stream::uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

float Stream::between(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(uniform()); }

int Stream::below(int n) { return n <= 0 ? 0 : static_cast<int>(uniform() * n); }

float Sweep::at(float t) const {
  // Also keeps a zero time out of the division below.
  if (time <= 0 || t >= time || from == to) return t >= time ? to : from;
  const float u = std::max(0.f, t) / time;
  // Equal times give equal ratios: 400 to 100 passes 200 halfway, not 250. A zero or negative end
  // has no such ratio and falls through to the straight line.
  if (from > 0 && to > 0) return from * std::pow(to / from, u);
  return from + (to - from) * u;
}

// Each stage subtracts its length before the next is tested, and the strict comparisons skip
// stages of zero length, so none divides by zero.
float Envelope::at(float t) const {
  if (t < 0) return 0;
  if (t < attack) return t / attack;
  t -= attack;
  if (t < decay) {
    // Exponential fall that lands exactly on the sustain level.
    const float u = t / decay;
    // Rescaled to run from exactly 1 to exactly 0; halfway through it is about 0.12.
    const float curve = (std::exp(-4.f * u) - std::exp(-4.f)) / (1 - std::exp(-4.f));
    return sustain + (1 - sustain) * curve;
  }
  t -= decay;
  if (t < hold) return sustain;
  t -= hold;
  if (t < release) {
    const float u = t / release;
    // With neither decay nor hold the level is still at the attack's peak, so release starts from
    // 1; starting from sustain would jump.
    const float start = decay > 0 || hold > 0 ? sustain : 1.f;
    return start * (1 - u) * (1 - u);
  }
  return 0;
}

float Oscillator::next(float frequency) {
  const double x = phase_;
  phase_ += frequency / rate_;
  phase_ -= std::floor(phase_);
  // Harmonics up to a quarter of the rate only.
  auto limit = [&] { return std::max(1, static_cast<int>(static_cast<float>(rate_) / 4 / std::max(frequency, 1.f))); };
  switch (wave_) {
    case Wave::Sine: return static_cast<float>(std::sin(kTau * x));
    case Wave::Triangle: return static_cast<float>(x < 0.5 ? 4 * x - 1 : 3 - 4 * x);
    case Wave::Saw: {
      double s = 0;
      // Harmonic k has strength 1/k. At 44100 Hz a 2000 Hz note gets 5 harmonics instead of 12.
      for (int k = 1, n = std::min(limit(), 12); k <= n; ++k) s += std::sin(kTau * k * x) / k;
      return static_cast<float>(s * 0.6);
    }
    case Wave::Square: {
      double s = 0;
      // Odd harmonics only; a limit of 6 leaves 1, 3 and 5.
      for (int k = 1, n = std::min(limit(), 13); k <= n; k += 2) s += std::sin(kTau * k * x) / k;
      return static_cast<float>(s * 0.9);
    }
    case Wave::Noise: return noise_.white();
  }
  return 0;
}

void Biquad::set(float cutoff, float q) {
  cutoff = std::clamp(cutoff, 10.f, rate_ * 0.45f);
  // Compares with the last cutoff applied, so a slow sweep still adds up to an update. The initial
  // -1 lies below the clamp, so the first call always computes.
  if (std::abs(cutoff - cutoff_) < 0.5f && q == q_) return;
  cutoff_ = cutoff;
  q_ = q;
  const double w = kTau * cutoff / rate_;
  const double cw = std::cos(w), alpha = std::sin(w) / (2 * std::max(0.1f, q));
  double b0 = 0, b1 = 0, b2 = 0;
  switch (type_) {
    case Type::Lowpass: b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = (1 - cw) / 2; break;
    case Type::Highpass: b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2; break;
    case Type::Bandpass: b0 = alpha, b1 = 0, b2 = -alpha; break;
  }
  const double a0 = 1 + alpha;
  // Dividing by a0 here spares process() a division per sample.
  b0_ = static_cast<float>(b0 / a0), b1_ = static_cast<float>(b1 / a0), b2_ = static_cast<float>(b2 / a0);
  a1_ = static_cast<float>(-2 * cw / a0), a2_ = static_cast<float>((1 - alpha) / a0);
}

float Biquad::process(float x) {
  const float y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  // The older value must be overwritten first, or both history slots would hold the same sample.
  x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
  return y;
}

void render_layer(const Layer& l, int rate, Buffer& out) {
  const size_t start = static_cast<size_t>(std::max(0.f, l.offset) * rate);
  const size_t n = static_cast<size_t>(l.env.length() * rate);
  if (out.size() < start + n) out.resize(start + n, 0.f);
  Oscillator osc(l.wave, rate, l.seed);
  Biquad::Type type = Biquad::Type::Lowpass;
  if (l.filter == Layer::Filter::Highpass) type = Biquad::Type::Highpass;
  if (l.filter == Layer::Filter::Bandpass) type = Biquad::Type::Bandpass;
  Biquad filter(type, rate);
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / rate;
    float f = l.pitch.at(t);
    // Depth is in semitones: 12 swings the pitch an octave either way, 1 by a factor of about
    // 1.06.
    if (l.vibrato_depth != 0) f *= std::pow(2.f, l.vibrato_depth / 12 * std::sin(static_cast<float>(kTau) * l.vibrato_hz * t));
    float x = osc.next(f);
    if (l.filter != Layer::Filter::None) {
      // A cutoff sweep moves slowly next to the rate: new coefficients every
      // 32 samples are smooth to the ear and much cheaper.
      if (i % 32 == 0) filter.set(l.cutoff.at(t), l.q);
      x = filter.process(x);
    }
    float g = l.gain * l.env.at(t);
    // Only ever lowers the level: a depth of 0.5 swings between full and half gain.
    if (l.tremolo_depth > 0)
      g *= 1 - l.tremolo_depth * 0.5f * (1 - std::cos(static_cast<float>(kTau) * l.tremolo_hz * t));
    out[start + i] += x * g;
  }
}

void mix_into(Buffer& dst, const Buffer& src, float gain, size_t at) {
  if (dst.size() < at + src.size()) dst.resize(at + src.size(), 0.f);
  for (size_t i = 0; i < src.size(); ++i) dst[at + i] += src[i] * gain;
}

void fade_edges(Buffer& b, int rate, float seconds) {
  // At most half the buffer, so the two fades never overlap.
  const size_t n = std::min(b.size() / 2, static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < n; ++i) {
    const float g = static_cast<float>(i) / static_cast<float>(n);
    b[i] *= g;
    b[b.size() - 1 - i] *= g;
  }
}

void make_loop(Buffer& b, int rate, float seconds) {
  const size_t n = std::min(b.size() / 2, static_cast<size_t>(seconds * rate));
  if (n == 0) return;
  // With 1000 samples and n = 100, 900 remain. The new first sample is nearly old sample 900,
  // which followed 899, now the last one; by sample 99 the original head has taken over and runs
  // on into 100.
  const size_t keep = b.size() - n;
  for (size_t i = 0; i < n; ++i) {
    // Equal-power crossfade: the tail fades out over the head fading in.
    const float u = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
    const float in = std::sin(u * static_cast<float>(std::numbers::pi) / 2);
    const float outg = std::cos(u * static_cast<float>(std::numbers::pi) / 2);
    b[i] = b[i] * in + b[keep + i] * outg;
  }
  b.resize(keep);
}

// The delay line is a ring read just before it is overwritten, d samples after the write. With
// feedback 0.5 the repeats come at 1, 0.5, 0.25 times wet. The buffer does not grow, so repeats
// past its end are lost.
void echo(Buffer& b, int rate, float delay_s, float feedback, float wet) {
  // One sample at least, since the ring position is taken modulo d.
  const size_t d = std::max<size_t>(1, static_cast<size_t>(delay_s * rate));
  Buffer line(d, 0.f);
  size_t pos = 0;
  for (float& x : b) {
    const float delayed = line[pos];
    line[pos] = x + delayed * feedback;
    pos = (pos + 1) % d;
    x += delayed * wet;
  }
}

void normalize(Buffer& b, float peak) {
  const float p = peak_of(b);
  // Silence stays as it is instead of being divided by zero.
  if (p <= 0) return;
  for (float& x : b) x *= peak / p;
}

float peak_of(const Buffer& b) {
  float p = 0;
  for (float x : b) p = std::max(p, std::abs(x));
  return p;
}

float rms_of(const Buffer& b) {
  if (b.empty()) return 0;
  double s = 0;
  for (float x : b) s += static_cast<double>(x) * x;
  return static_cast<float>(std::sqrt(s / static_cast<double>(b.size())));
}

}  // namespace ob::sound
