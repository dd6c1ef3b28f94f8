#pragma once
// Frame time, the global time scale, the per-world random source and the
// values that live for the whole process.
#include <glm/glm.hpp>

#include <any>
#include <map>
#include <string>
#include <vector>
#include <cstdint>
#include <random>
#include <typeindex>
#include <unordered_map>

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

  template <class T>
  T& get() {
    auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)));
    if (inserted) it->second = T{};
    return *std::any_cast<T>(&it->second);
  }

 private:
  std::unordered_map<std::type_index, std::any> values_;
};

// One seeded source per world so that a replay gives the same game.
class Random {
 public:
  explicit Random(uint64_t seed = 1) : engine_(seed) {}
  void seed(uint64_t s) { engine_.seed(s); }
  // Integer in [lo, hi); lo when the range is empty.
  int range(int lo, int hi) {
    if (hi <= lo) return lo;
    return std::uniform_int_distribution<int>(lo, hi - 1)(engine_);
  }
  // Real in [lo, hi].
  float range(float lo, float hi) {
    if (hi <= lo) return lo;
    return lo + (hi - lo) * static_cast<float>(std::uniform_int_distribution<uint32_t>(0, 1u << 24)(engine_)) /
                    static_cast<float>(1u << 24);
  }
  // Uniform point inside the unit sphere (rejection sampling).
  glm::vec3 inside_unit_sphere() {
    for (;;) {
      glm::vec3 p(range(-1.f, 1.f), range(-1.f, 1.f), range(-1.f, 1.f));
      if (glm::dot(p, p) <= 1.f) return p;
    }
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace ob
