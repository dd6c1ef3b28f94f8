#pragma once
// Frame time, the global time scale, the per-world random source and the
// values that live for the whole process.
#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ob {

struct FrameTime {
  float delta = 0;           // scaled frame time, seconds
  float unscaled_delta = 0;  // real (or fixed) frame time before scaling
  double time = 0;           // game time since the scene was loaded
  double real_time = 0;      // real time since the process started
  uint64_t frame = 0;        // frames since the scene was loaded
};

// Process-wide values that outlive scene loads and are never persisted. The
// engine owns the time scale and listener volume; each game subsystem keeps its
// own struct here (`process.get<BoostTimer>()`), so the engine stays free of
// game names.
class ProcessState {
 public:
  float time_scale = 1.0f;
  float listener_volume = 1.0f;  // 0 while the sound is switched off
  // The player's volumes (0..1), kept in the settings file, not the save.
  float music_volume = 0.7f;
  float effects_volume = 1.0f;
  // The player's display and input settings, kept in the settings file too.
  float ui_scale = 1.0f;
  std::string language;  // empty: the system's locale
  bool captions = true;
  std::map<std::string, std::vector<std::string>> key_bindings;  // action -> key names
  // The action whose key the next key press sets (Settings' rebinding); empty when none waits.
  std::string rebinding;
  // The 3D view always at the window's resolution ("full"); otherwise its
  // resolution adapts to hold the frame rate ("auto"). Kept in the settings file.
  bool full_resolution = false;

  template <class T>
  T& get() {
    for (const Entry& e : values_)
      if (e.key == &key_of<T>) return static_cast<Held<T>&>(*e.held).value;
    values_.push_back(Entry{&key_of<T>, std::make_unique<Held<T>>()});
    return static_cast<Held<T>&>(*values_.back().held).value;
  }

 private:
  struct Value {
    virtual ~Value() = default;
  };
  template <class T>
  struct Held final : Value {
    T value{};
  };
  // One address per type in the whole program: the key of that type's value.
  template <class T>
  static inline const char key_of = 0;
  struct Entry {
    const char* key;
    std::unique_ptr<Value> held;
  };
  std::vector<Entry> values_;  // a handful of subsystems: a list is quicker than a map
};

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

// One seeded source per world so that a replay gives the same game, on every
// compiler and standard library. Its engine is std::mt19937_64, kept in time.cpp so that
// the files that draw do not compile <random>.
class Random {
 public:
  explicit Random(uint64_t seed = 1);
  ~Random();
  Random(const Random&) = delete;
  Random& operator=(const Random&) = delete;
  void seed(uint64_t s);
  // Integer in [lo, hi); lo when the range is empty.
  int range(int lo, int hi);
  // Real in [lo, hi].
  float range(float lo, float hi);
  // Uniform point inside the unit sphere (rejection sampling).
  glm::vec3 inside_unit_sphere();

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
};

}  // namespace ob
