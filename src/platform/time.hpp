#pragma once
// Frame time, the global time scale, the per-world random source and the
// values that live for the whole process.
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <string_view>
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
struct BoundKeys;  // action -> key names (key_bindings_map.hpp)

class ProcessState {
 public:
  ProcessState();
  ~ProcessState();
  ProcessState(const ProcessState&) = delete;
  ProcessState& operator=(const ProcessState&) = delete;

  float time_scale = 1.0f;
  float listener_volume = 1.0f;  // 0 while the sound is switched off
  // The player's volumes (0..1), kept in the settings file, not the save.
  float music_volume = 0.7f;
  float effects_volume = 1.0f;
  // The player's display and input settings, kept in the settings file too.
  float ui_scale = 1.0f;
  std::string language;  // empty: the system's locale
  bool captions = true;
  BoundKeys& key_bindings() { return *key_bindings_; }
  const BoundKeys& key_bindings() const { return *key_bindings_; }
  // The key names bound to one action; null when it has none.
  const std::vector<std::string>* keys_of(std::string_view action) const;
  // The action whose key the next key press sets (Settings' rebinding); empty when none waits.
  std::string rebinding;
  // The 3D view always at the window's resolution ("full"); otherwise its
  // resolution adapts to hold the frame rate ("auto"). Kept in the settings file.
  bool full_resolution = false;

  template <class T>
  T& get() {
    for (const Entry& e : values_)
      if (e.key == &key_of<T>) return static_cast<Held<T>&>(*e.held).value;
    values_.push_back(Entry{&key_of<T>, new Held<T>()});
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
    Value* held;  // owned: deleted with the state
  };
  std::vector<Entry> values_;  // a handful of subsystems: a list is quicker than a map
  BoundKeys* key_bindings_;
};

// One seeded source per world so that a replay gives the same game, on every
// compiler and standard library. Its engine is std::mt19937_64, kept in time.cpp so that
// the files that draw do not compile <random>; the draws are in random_draws.hpp.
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
  Engine* engine_;
};

}  // namespace ob
