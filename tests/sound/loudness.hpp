#pragma once
// A loudness meter for the sound tests, after ITU-R BS.1770: K-weighting (a
// high shelf for the head, a high-pass), mean squares over 400 ms blocks
// every 100 ms, the absolute gate at -70 LUFS and the relative gate 10 LU
// under the ungated level. True peak from 4x oversampling. All on
// interleaved stereo.
#include "sound/dsp.hpp"
#include "sound/signal.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace ob::test {

struct Biquad2 {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
};

inline Biquad2 high_shelf(double fs, double fc, double gain_db, double q) {
  const double a = std::pow(10, gain_db / 40), w = 2 * std::numbers::pi * fc / fs;
  const double cw = std::cos(w), alpha = std::sin(w) / (2 * q), sa = 2 * std::sqrt(a) * alpha;
  const double a0 = (a + 1) - (a - 1) * cw + sa;
  Biquad2 f;
  f.b0 = a * ((a + 1) + (a - 1) * cw + sa) / a0;
  f.b1 = -2 * a * ((a - 1) + (a + 1) * cw) / a0;
  f.b2 = a * ((a + 1) + (a - 1) * cw - sa) / a0;
  f.a1 = 2 * ((a - 1) - (a + 1) * cw) / a0;
  f.a2 = ((a + 1) - (a - 1) * cw - sa) / a0;
  return f;
}

inline Biquad2 high_pass(double fs, double fc, double q) {
  const double w = 2 * std::numbers::pi * fc / fs, cw = std::cos(w), alpha = std::sin(w) / (2 * q);
  const double a0 = 1 + alpha;
  Biquad2 f;
  f.b0 = (1 + cw) / 2 / a0;
  f.b1 = -(1 + cw) / a0;
  f.b2 = (1 + cw) / 2 / a0;
  f.a1 = -2 * cw / a0;
  f.a2 = (1 - alpha) / a0;
  return f;
}

// One channel of interleaved stereo.
inline Buffer channel(const Buffer& stereo, int ch) {
  Buffer out(stereo.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i + static_cast<size_t>(ch)];
  return out;
}

// The stereo signal through a second-order high-pass (a small speaker).
inline Buffer through_high_pass(const Buffer& stereo, int rate, double hz) {
  Buffer out(stereo.size());
  for (int ch = 0; ch < 2; ++ch) {
    Biquad2 f = high_pass(rate, hz, std::numbers::sqrt2 / 2);
    for (size_t i = static_cast<size_t>(ch); i < stereo.size(); i += 2) out[i] = static_cast<float>(f.run(stereo[i]));
  }
  return out;
}

// Integrated loudness in LUFS (-inf as -100 when all is gated away).
inline double integrated_lufs(const Buffer& stereo, int rate) {
  const size_t frames = stereo.size() / 2;
  std::vector<double> z(frames, 0.0);  // K-weighted squares, summed over both channels
  for (int ch = 0; ch < 2; ++ch) {
    Biquad2 shelf = high_shelf(rate, 1681.974450955533, 3.999843853973347, 0.7071752369554196);
    Biquad2 hp = high_pass(rate, 38.13547087602444, 0.5003270373238773);
    for (size_t i = 0; i < frames; ++i) {
      const double y = hp.run(shelf.run(stereo[2 * i + static_cast<size_t>(ch)]));
      z[i] += y * y;
    }
  }
  const size_t block = static_cast<size_t>(0.4 * rate), hop = static_cast<size_t>(0.1 * rate);
  std::vector<double> prefix(frames + 1, 0.0);
  for (size_t i = 0; i < frames; ++i) prefix[i + 1] = prefix[i] + z[i];
  std::vector<double> blocks;
  for (size_t s = 0; s + block <= frames; s += hop) blocks.push_back((prefix[s + block] - prefix[s]) / static_cast<double>(block));
  auto lufs = [](double ms) { return -0.691 + 10 * std::log10(std::max(ms, 1e-30)); };
  auto gated_mean = [&](double gate) {
    double sum = 0;
    size_t n = 0;
    for (double b : blocks)
      if (lufs(b) > gate) sum += b, ++n;
    return n ? sum / static_cast<double>(n) : 0.0;
  };
  const double ungated = gated_mean(-70);
  if (ungated <= 0) return -100;
  const double level = gated_mean(lufs(ungated) - 10);
  return level > 0 ? lufs(level) : -100;
}

inline float peak_of_range(const Buffer& x, size_t from, size_t to) {
  float m = 0;
  for (size_t i = from; i < std::min(to, x.size()); ++i) m = std::max(m, std::abs(x[i]));
  return m;
}

// True peak in dBTP: the largest magnitude of the signal oversampled 4x
// (windowed sinc, 48 taps a phase).
inline double true_peak_dbtp(const Buffer& stereo) {
  constexpr int kTaps = 48;
  double taps[4][kTaps];
  for (int p = 0; p < 4; ++p) {
    double sum = 0;
    for (int k = 0; k < kTaps; ++k) {
      const double x = (k - (kTaps / 2 - 1)) - p / 4.0;
      const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      const double win = 0.42 + 0.5 * std::cos(std::numbers::pi * x / (kTaps / 2)) + 0.08 * std::cos(2 * std::numbers::pi * x / (kTaps / 2));
      taps[p][k] = sinc * win;
      sum += taps[p][k];
    }
    for (double& t : taps[p]) t /= sum;
  }
  double reach = 0;  // how far above its inputs an interpolated point can go
  for (const auto& phase : taps) {
    double s = 0;
    for (double t : phase) s += std::abs(t);
    reach = std::max(reach, s);
  }
  double peak = 0;
  for (int ch = 0; ch < 2; ++ch) {
    const Buffer x = channel(stereo, ch);
    constexpr size_t kChunk = 256;
    for (size_t c = 0; c + kTaps < x.size(); c += kChunk) {
      const size_t end = std::min(c + kChunk, x.size() - kTaps);
      // Stretches too quiet to beat the peak so far are skipped.
      if (static_cast<double>(peak_of_range(x, c, end + kTaps)) * reach <= peak) continue;
      for (size_t i = c; i < end; ++i)
      for (int p = 0; p < 4; ++p) {
        double s = 0;
        for (int k = 0; k < kTaps; ++k) s += taps[p][k] * x[i + static_cast<size_t>(k)];
        peak = std::max(peak, std::abs(s));
      }
    }
  }
  return 20 * std::log10(std::max(peak, 1e-12));
}

// Share of the energy (both channels) in a band of frequencies.
inline double band_share(const Buffer& stereo, int rate, double lo_hz, double hi_hz) {
  double in = 0, all = 0;
  for (int ch = 0; ch < 2; ++ch) {
    const auto ps = power_spectrum(channel(stereo, ch));
    for (size_t k = 1; k < ps.size(); ++k) {
      const double f = static_cast<double>(k) * rate / 2048.0;
      all += ps[k];
      if (f >= lo_hz && f < hi_hz) in += ps[k];
    }
  }
  return all > 0 ? in / all : 0;
}

}  // namespace ob::test
