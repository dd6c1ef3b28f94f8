#pragma once
// The game's sound on an SDL audio device: the audio thread renders the
// game's mix, the main thread hands it the sources' calls under the lock.
// A scene's music and ambience are composed on a worker thread, so that a
// scene load does not stall the frame (where no thread can start, as in the
// page's build without threads, while the scene loads).
#include "platform/audio.hpp"
#include "platform/off_thread.hpp"
#include "platform/time.hpp"
#include "sound/game_sound.hpp"

#include <SDL.h>

#include <future>
#include <memory>
#include <string>

namespace ob {

class DeviceAudioSink final : public AudioSink {
 public:
  // Null with `error` set when no audio device can be opened.
  static std::unique_ptr<DeviceAudioSink> open(ProcessState& process, std::string* error);
  ~DeviceAudioSink() override;

  void seed(uint64_t seed) override;
  void play(const std::string& clip, Heard heard, bool loop, uint64_t voice) override;
  void place(uint64_t voice, Heard heard) override;
  void stop(uint64_t voice) override;
  void scene_changed(const std::string& scene) override;
  // Follows the listener volume (the mute switch) and the player's volumes,
  // and starts a composed scene's beds.
  void end_frame(const ProcessState& process, float unscaled_dt) override;

  int sample_rate() const { return sound_->rate(); }

 private:
  struct Beds {
    sound::ScoreRef music, ambience;
  };
  DeviceAudioSink() = default;
  static void callback(void* self, Uint8* stream, int bytes);
  void take_beds();

  SDL_AudioDeviceID device_ = 0;
  std::unique_ptr<sound::GameSound> sound_;
  // Only the worker touches the bed caches of sound_ while it runs.
  std::future<Beds> composing_;
  bool first_scene_ = true;
};

}  // namespace ob
