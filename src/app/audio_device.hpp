#pragma once
// The game's sound on an SDL audio device: clips are synthesized from their
// names on first use and mixed at the listener volume.
#include "app/synth.hpp"
#include "platform/audio.hpp"
#include "platform/time.hpp"

#include <SDL.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace ob {

class DeviceAudioSink final : public AudioSink {
 public:
  // Null with `error` set when no audio device can be opened.
  static std::unique_ptr<DeviceAudioSink> open(ProcessState& process, std::string* error);
  ~DeviceAudioSink() override;

  void play(const std::string& clip, float volume, bool loop) override;
  void stop(const std::string& clip) override;
  // Follows the listener volume (the mute switch); once a frame.
  void update();

  int sample_rate() const { return rate_; }

 private:
  DeviceAudioSink(ProcessState& process) : process_(process) {}
  static void callback(void* self, Uint8* stream, int bytes);
  Samples clip_samples(const std::string& clip);

  ProcessState& process_;
  SDL_AudioDeviceID device_ = 0;
  int rate_ = 48000;
  Mixer mixer_;
  float gain_ = -1;
  std::unordered_map<std::string, Samples> clips_;
};

}  // namespace ob
