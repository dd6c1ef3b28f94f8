#pragma once
// Audio sources. Headless they only count what was played; the app's sink
// (or an offline renderer) turns the same calls into sound.
#include "platform/animation.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace ob {

// Where sources' sounds go. `voice` names the playing source (0: a one-shot
// nobody stops); `volume` is the source's own level after distance. The sink
// applies the listener volume and the player's music and effects volumes.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void play(const std::string& /*clip*/, float /*volume*/, bool /*loop*/, uint64_t /*voice*/) {}
  virtual void set_volume(uint64_t /*voice*/, float /*volume*/) {}
  virtual void stop(uint64_t /*voice*/) {}
  // A new scene: the old scene's loops end, its music and ambience begin.
  virtual void scene_changed(const std::string& /*scene*/) {}
  // After every frame: the process volumes and the frame's real time.
  virtual void end_frame(const ProcessState& /*process*/, float /*unscaled_dt*/) {}
};

// How loud a sound at `distance` from the listener is heard: full within
// `kFullVolumeDistance`, then falling off with distance.
float distance_gain(float distance);
constexpr float kFullVolumeDistance = 20;

class AudioSource final : public Component {
  OB_COMPONENT(AudioSource)
 public:
  std::string clip;
  float volume = 1;
  bool loop = false;
  bool play_on_awake = false;  // plays each time its object becomes active
  bool spatial = false;        // quieter the farther it is from the main camera
  // Plays (looping) exactly while this rig runs: active, at a speed above 0.
  AnimationRig* run_with = nullptr;

  void play();
  void play_one_shot(const std::string& clip);
  void stop();
  bool is_playing() const { return playing_; }
  // The level the listener hears now: `volume` after distance.
  float heard_volume() const;

  // What was played, for tests and the driver.
  int play_count = 0;
  int one_shot_count = 0;
  std::vector<std::string> history;  // clip names, the last 64

  void awake() override;
  void on_enable() override;
  void on_disable() override;
  void update() override;
  static void reflect(Reflector<AudioSource>& r);

 private:
  void record(const std::string& c);
  bool playing_ = false;
  uint64_t voice_ = 0;  // given at awake, so that a copy of a template is a voice of its own
  float sent_volume_ = -1;
};

}  // namespace ob
