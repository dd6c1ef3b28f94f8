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

// How a source is heard: its own level after distance, and where it sits
// between the speakers (-1 left, 0 centre, 1 right).
struct Heard {
  float volume = 1;
  float pan = 0;
};

// Where sources' sounds go. `voice` names the playing source (0: a one-shot
// nobody stops). The sink applies the listener volume and the player's music
// and effects volumes.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // The game's seed, before the first scene: the sound's own variations are
  // drawn from it, never from the game's random source.
  virtual void seed(uint64_t /*seed*/) {}
  virtual void play(const std::string& /*clip*/, Heard /*heard*/, bool /*loop*/, uint64_t /*voice*/) {}
  // A playing source moved, or the camera did.
  virtual void place(uint64_t /*voice*/, Heard /*heard*/) {}
  virtual void stop(uint64_t /*voice*/) {}
  // A new scene: the old scene's loops end, its music and ambience begin.
  virtual void scene_changed(const std::string& /*scene*/) {}
  // After every frame: the process volumes and the frame's real time.
  virtual void end_frame(const ProcessState& /*process*/, float /*unscaled_dt*/) {}
};

// Captions of the sounds that carry meaning (an alarm, a gate opening, a
// refusal), for players who cannot hear them: while the player's captions
// are on, each play of a source with a caption puts it on screen for a while.
// Process-wide like the clock they are timed by (FrameTime::real_time).
struct SoundCaptions {
  static constexpr double kShownSeconds = 3.0;
  struct Line {
    std::string text;
    double until = 0;
  };
  std::vector<Line> lines;  // oldest first; a caption heard again moves last
  // The lines still due at `now`, with the ones that ended taken out.
  const std::vector<Line>& shown(double now);
};

class AudioSource final : public Component {
  OB_COMPONENT(AudioSource)
 public:
  std::string clip;
  std::string caption;  // what the sound means, shown as a caption; empty: none
  float volume = 1;
  bool loop = false;
  bool play_on_awake = false;  // plays each time its object becomes active
  bool spatial = false;        // placed on screen: panned, quieter the farther from the view's centre
  // Plays (looping) exactly while this rig runs: active, at a speed above 0.
  AnimationRig* run_with = nullptr;

  void play();
  void play_one_shot(const std::string& clip);
  void stop();
  bool is_playing() const { return playing_; }
  // How the listener hears it now: `volume` after distance, and its pan.
  // Sources that are not spatial (the player's own, the UI) stay centred.
  Heard heard() const;
  float heard_volume() const { return heard().volume; }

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
  Heard sent_{-1, 0};
};

}  // namespace ob
