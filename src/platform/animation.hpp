#pragma once
// State animation rigs and clip players.
//
// A rig has named states. States may carry conditions on bool parameters;
// when a parameter changes, the first state whose conditions all hold takes
// over (or the default state when none does). Events at clip times send a
// named message to the rig's object. A state played by name runs until it is
// replaced; a state that does not loop returns to the chosen state when done.
#include "platform/scene.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ob {

// A few values by name, in the order first set (a rig has a handful: a list is enough).
template <class V>
struct NamedValues {
  std::vector<std::pair<std::string, V>> items;

  const V* find(std::string_view name) const {
    for (const auto& [n, v] : items)
      if (n == name) return &v;
    return nullptr;
  }
  V* find(std::string_view name) {
    for (auto& [n, v] : items)
      if (n == name) return &v;
    return nullptr;
  }
  V& operator[](const std::string& name) {
    if (V* v = find(name)) return *v;
    items.emplace_back(name, V{});
    return items.back().second;
  }
  bool empty() const { return items.empty(); }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }
};

struct AnimEvent {
  float time = 0;
  std::string message;
};

// How a state moves one named part of the object's model: `spin` turns it
// steadily (degrees per second about each axis), `swing` rocks it to and fro
// (degrees at the peak, once per state length), `move` slides it (the offset
// at the peak; a state that does not loop slides once and stays).
struct PartMotion {
  enum class Kind { Spin, Swing, Move };
  std::string part;
  Kind kind = Kind::Spin;
  glm::vec3 amount{0.f};
};

struct PartPose {
  std::string part;
  glm::vec3 offset{0.f};
  Quat turn{1, 0, 0, 0};
};

struct AnimState {
  std::string name;
  float length = 1;
  bool loop = true;
  NamedValues<bool> when;
  std::vector<AnimEvent> events;
  std::vector<PartMotion> parts;
};

template <>
struct FieldCodec<AnimState> {
  static constexpr const char* kind = "state";
  static const ValueCodec& ops();  // animation_state.cpp
};

class AnimationRig final : public Component {
  OB_COMPONENT(AnimationRig)
 public:
  AnimationRig() { set_mover(); }
  AnimationRig(const AnimationRig& o) = default;

  std::vector<AnimState> states;
  std::string default_state;
  float speed = 1;

  void play(const std::string& state);
  void set_bool(const std::string& name, bool value);
  bool get_bool(const std::string& name) const;
  const std::string& current_state() const { return current_; }
  float state_time() const { return time_; }
  // Where the current state has moved each of its parts by now. A rig whose
  // speed is 0 (a starved machine) holds its parts where they stopped.
  std::vector<PartPose> part_poses() const;

  // What was played, for tests and the driver.
  std::vector<std::string> played;  // the last 64 states entered by play()
  int play_count(const std::string& state) const;

  void awake() override;
  void move_step(float dt) override;
  static void reflect(Reflector<AnimationRig>& r);

 private:
  const AnimState* find(const std::string& name) const;
  void choose();
  void enter(const std::string& name);
  NamedValues<bool> bools_;
  NamedValues<int> play_counts_;
  std::string current_;
  float time_ = 0;
  float spun_ = 0;  // state time since entering, unwrapped, for steady spins
  bool forced_ = false;
};

// Plays one named clip at a time (simple transform animations).
class ClipPlayer final : public Component {
  OB_COMPONENT(ClipPlayer)
 public:
  ClipPlayer() { set_mover(); }
  ClipPlayer(const ClipPlayer& o) = default;

  std::string clip;                 // current clip
  std::vector<std::string> clips;   // known clips
  std::vector<float> lengths;       // seconds per known clip (1 when missing)
  bool play_automatically = false;

  void play();
  void play(const std::string& name);
  bool is_playing() const { return playing_; }
  int play_count = 0;
  std::vector<std::string> history;

  void awake() override;
  void move_step(float dt) override;
  static void reflect(Reflector<ClipPlayer>& r);

 private:
  bool playing_ = false;
  float time_ = 0;
};

}  // namespace ob
