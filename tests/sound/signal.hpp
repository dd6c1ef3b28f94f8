#pragma once
// Signal measures for the sound tests: levels, pitch and a spectral
// fingerprint to tell sounds apart.
#include "sound/dsp.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace ob::test {

using sound::Buffer;

inline float peak(const Buffer& b, size_t from = 0, size_t to = SIZE_MAX) {
  float p = 0;
  for (size_t i = from; i < std::min(to, b.size()); ++i) p = std::max(p, std::abs(b[i]));
  return p;
}

inline double rms(const Buffer& b, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, b.size());
  if (to <= from) return 0;
  double s = 0;
  for (size_t i = from; i < to; ++i) s += static_cast<double>(b[i]) * b[i];
  return std::sqrt(s / static_cast<double>(to - from));
}

inline double db(double ratio) { return 20 * std::log10(std::max(ratio, 1e-12)); }

// Largest step between neighbouring samples: a click shows as a jump far
// above what the sound itself does.
inline float largest_step(const Buffer& b, size_t from = 0, size_t to = SIZE_MAX) {
  float m = 0;
  for (size_t i = std::max<size_t>(from, 1); i < std::min(to, b.size()); ++i) m = std::max(m, std::abs(b[i] - b[i - 1]));
  return m;
}

inline void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double ang = -2 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (size_t k = 0; k < len / 2; ++k) {
        const auto u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}

// Power spectrum averaged over Hann-windowed frames of 2048 samples.
inline std::vector<double> power_spectrum(const Buffer& b, size_t from = 0, size_t to = SIZE_MAX) {
  constexpr size_t kN = 2048;
  to = std::min(to, b.size());
  std::vector<double> sum(kN / 2, 0.0);
  int frames = 0;
  for (size_t start = from; start < to; start += kN / 2) {
    std::vector<std::complex<double>> a(kN);
    for (size_t i = 0; i < kN; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / kN);
      a[i] = start + i < to ? b[start + i] * w : 0.0;
    }
    fft(a);
    for (size_t k = 0; k < kN / 2; ++k) sum[k] += std::norm(a[k]);
    ++frames;
  }
  for (double& x : sum) x /= std::max(1, frames);
  return sum;
}

// Energy in log-spaced bands from 40 Hz to 10 kHz, in dB relative to the
// loudest band (floored at -60 dB): a fingerprint of a sound's colour.
inline std::vector<double> band_fingerprint(const Buffer& b, int rate) {
  constexpr int kBands = 28;
  const auto ps = power_spectrum(b);
  const double bin_hz = static_cast<double>(rate) / 2048;
  std::vector<double> bands(kBands, 1e-20);
  for (size_t k = 1; k < ps.size(); ++k) {
    const double f = static_cast<double>(k) * bin_hz;
    if (f < 40 || f >= 10000) continue;
    const int band = static_cast<int>(std::log(f / 40) / std::log(10000.0 / 40) * kBands);
    bands[static_cast<size_t>(std::clamp(band, 0, kBands - 1))] += ps[k];
  }
  const double top = *std::max_element(bands.begin(), bands.end());
  for (double& x : bands) x = std::max(-60.0, 10 * std::log10(x / top));
  return bands;
}

// Mean absolute difference of two fingerprints, in dB.
inline double spectral_distance(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0;
  for (size_t i = 0; i < a.size(); ++i) s += std::abs(a[i] - b[i]);
  return s / static_cast<double>(a.size());
}

// The strongest frequency (Hz) of a stretch of sound, between bins by a
// parabola through the log powers around the peak.
inline double dominant_hz(const Buffer& b, int rate, size_t from = 0, size_t to = SIZE_MAX) {
  const auto ps = power_spectrum(b, from, to);
  const size_t k = static_cast<size_t>(std::max_element(ps.begin() + 1, ps.end()) - ps.begin());
  double offset = 0;
  if (k + 1 < ps.size() && ps[k - 1] > 0 && ps[k + 1] > 0) {
    const double a = std::log(ps[k - 1]), c = std::log(ps[k]), e = std::log(ps[k + 1]);
    const double den = a - 2 * c + e;
    if (den < 0) offset = 0.5 * (a - e) / den;
  }
  return (static_cast<double>(k) + offset) * rate / 2048.0;
}

}  // namespace ob::test
