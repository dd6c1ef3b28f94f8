#pragma once
// The fixed algorithms that turn an engine's raw output into the game's draws.
#include <glm/vec3.hpp>

#include <cstdint>

namespace ob {

// Portable random draws. The standard fixes the engines' output but leaves each
// std::*_distribution's algorithm to the library, so the same seed would play a
// different game with libc++ (the browser build) than with libstdc++. These are
// fixed algorithms over the engine's raw output:
// - below(n), uniform in [0, n): one output x of a 64-bit engine times n is a
//   128-bit product (64 bits with a 32-bit engine); its high half is the value,
//   unless its low half falls below 2^64 mod n (2^32 mod n), the zone that would
//   favour some values, and then x is drawn again (Lemire's multiply-and-reject;
//   libstdc++ draws the same way, so native games kept their seeds' courses);
// - an integer in [lo, hi) is lo + below(hi - lo), lo when hi <= lo;
// - a real in [lo, hi] is lo + (hi - lo) * k / 2^24 with k = below(2^24 + 1),
//   so both bounds come out (k = 2^24 gives hi exactly);
// - a point inside the unit sphere: z, y and x, each a real in [-1, 1], drawn in
//   that order (the order earlier desktop builds drew them in), all three again
//   until the point is inside.

// The high and low halves of a * b, without a 128-bit type.
struct Product128 {
  uint64_t high, low;
};
constexpr Product128 multiply_128(uint64_t a, uint64_t b) {
  const uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32, b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
  const uint64_t lo_lo = a_lo * b_lo, hi_lo = a_hi * b_lo, lo_hi = a_lo * b_hi, hi_hi = a_hi * b_hi;
  const uint64_t middle = (lo_lo >> 32) + (hi_lo & 0xFFFFFFFFu) + lo_hi;
  return {hi_hi + (hi_lo >> 32) + (middle >> 32), (middle << 32) | (lo_lo & 0xFFFFFFFFu)};
}

// Uniform integer in [0, n); n must be at least 1 (and below 2^32 for a 32-bit engine).
template <class Engine>
uint64_t random_below(Engine& engine, uint64_t n) {
  // By value, not by type: std::mt19937's result_type is 64 bits wide on some systems.
  constexpr uint64_t kMax = Engine::max();
  static_assert(Engine::min() == 0, "the engine must give its whole range");
  static_assert(kMax == 0xFFFFFFFFu || kMax == ~uint64_t{0}, "the engine must give all 32 or all 64 bits");
  if constexpr (kMax == 0xFFFFFFFFu) {
    const auto range = static_cast<uint32_t>(n);
    uint64_t product = uint64_t{static_cast<uint32_t>(engine())} * range;
    auto low = static_cast<uint32_t>(product);
    if (low < range) {
      const uint32_t biased = static_cast<uint32_t>(-range) % range;  // 2^32 mod n
      while (low < biased) {
        product = uint64_t{static_cast<uint32_t>(engine())} * range;
        low = static_cast<uint32_t>(product);
      }
    }
    return product >> 32;
  } else {
    Product128 product = multiply_128(static_cast<uint64_t>(engine()), n);
    if (product.low < n) {
      const uint64_t biased = (0 - n) % n;  // 2^64 mod n
      while (product.low < biased) product = multiply_128(static_cast<uint64_t>(engine()), n);
    }
    return product.high;
  }
}

// Integer in [lo, hi); lo when the range is empty.
template <class Engine>
int random_range(Engine& engine, int lo, int hi) {
  if (hi <= lo) return lo;
  const auto span = static_cast<uint64_t>(int64_t{hi} - int64_t{lo});
  return static_cast<int>(int64_t{lo} + static_cast<int64_t>(random_below(engine, span)));
}

// Real in [lo, hi], both bounds included; lo when hi <= lo.
template <class Engine>
float random_range(Engine& engine, float lo, float hi) {
  if (!(hi > lo)) return lo;
  constexpr uint32_t kSteps = 1u << 24;
  const uint64_t k = random_below(engine, kSteps + 1);
  if (k == kSteps) return hi;
  const float v = lo + (hi - lo) * (static_cast<float>(k) / static_cast<float>(kSteps));
  return v < hi ? v : hi;
}

template <class Engine>
glm::vec3 random_inside_unit_sphere(Engine& engine) {
  for (;;) {
    const float z = random_range(engine, -1.f, 1.f);
    const float y = random_range(engine, -1.f, 1.f);
    const float x = random_range(engine, -1.f, 1.f);
    if (x * x + y * y + z * z <= 1.f) return glm::vec3(x, y, z);
  }
}

}  // namespace ob
