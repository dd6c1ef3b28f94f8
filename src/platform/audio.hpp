#pragma once
// Audio sources. Headless they only count what was played; the app's sink
// turns the same calls into sound.
#include "platform/scene.hpp"

#include <string>
#include <vector>

namespace ob {

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void play(const std::string& clip, float volume, bool loop) {}
  virtual void stop(const std::string& clip) {}
};

class AudioSource final : public Component {
  OB_COMPONENT(AudioSource)
 public:
  std::string clip;
  float volume = 1;
  bool loop = false;
  bool play_on_awake = false;

  void play();
  void play_one_shot(const std::string& clip);
  void stop();
  bool is_playing() const { return playing_; }

  // What was played, for tests and the driver.
  int play_count = 0;
  int one_shot_count = 0;
  std::vector<std::string> history;  // clip names, the last 64

  void awake() override;
  static void reflect(Reflector<AudioSource>& r);

 private:
  void record(const std::string& c);
  bool playing_ = false;
};

}  // namespace ob
