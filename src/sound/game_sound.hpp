#pragma once
// The game's whole sound as one object: clips rendered from their designs
// on first use, music and ambience chosen by the scene, and the mixer. The
// device sink and the offline renderer both drive one of these.
#include "platform/audio.hpp"
#include "sound/mixer.hpp"

#include <string>
#include <unordered_map>

namespace ob::sound {

class GameSound {
 public:
  explicit GameSound(int rate);
  int rate() const { return mixer_.rate(); }
  // The sound's own random stream, from the game's seed.
  void seed(uint64_t game_seed);

  void play(const std::string& clip, Heard heard, bool loop, uint64_t voice);
  void place(uint64_t voice, Heard heard) { mixer_.place(voice, heard.volume, heard.pan); }
  void stop(uint64_t voice) { mixer_.stop(voice); }
  // Loops of the old scene end; the new scene's music (every scene has its
  // own piece) and, in a level, its ambience fade in.
  void scene_changed(const std::string& scene);
  void set_volumes(const ProcessState& p) { mixer_.set_volumes(p.listener_volume, p.music_volume, p.effects_volume); }
  // Interleaved stereo, 2 * `frames` floats.
  void render(float* out, size_t frames) { mixer_.mix(out, frames); }
  Mixer& mixer() { return mixer_; }

  // Clips with no design are never heard (the scene check reports them).
  ClipRef clip(const std::string& name);
  // Renders every designed clip now, so that no first play waits for one.
  void prepare_clips();
  ScoreRef music(const std::string& scene);
  ScoreRef ambience(const std::string& scene);
  // Levels are the scenes named "Level_" and a number.
  static bool is_level(const std::string& scene);

 private:
  Mixer mixer_;
  std::unordered_map<std::string, ClipRef> clips_;
  std::unordered_map<std::string, ScoreRef> music_, ambience_;
};

// Renders the game's sound as the engine steps, with no device: each frame's
// real time in frames, appended to a stereo recording (tests, recordings).
class OfflineSink final : public AudioSink {
 public:
  explicit OfflineSink(int rate) : sound_(rate) {}
  void seed(uint64_t seed) override { sound_.seed(seed); }
  void play(const std::string& clip, Heard heard, bool loop, uint64_t voice) override {
    started_.push_back({recording_.size() / 2, clip, heard.volume, heard.pan, loop});
    sound_.play(clip, heard, loop, voice);
  }
  void place(uint64_t voice, Heard heard) override { sound_.place(voice, heard); }
  void stop(uint64_t voice) override { sound_.stop(voice); }
  void scene_changed(const std::string& scene) override { sound_.scene_changed(scene); }
  void end_frame(const ProcessState& process, float unscaled_dt) override;

  GameSound& sound() { return sound_; }
  // Interleaved stereo.
  const Buffer& recording() const { return recording_; }
  size_t frames() const { return recording_.size() / 2; }
  // Every sound asked for, with the frame of the recording where it began.
  struct Started {
    size_t at = 0;
    std::string clip;
    float volume = 1, pan = 0;
    bool loop = false;
  };
  const std::vector<Started>& started() const { return started_; }

 private:
  GameSound sound_;
  Buffer recording_;
  std::vector<Started> started_;
  double owed_ = 0;  // fractions of a sample carried between frames
};

// Writes 16-bit PCM WAV of interleaved `channels`. False on failure.
bool write_wav(const std::string& path, const Buffer& samples, int rate, int channels = 2);

}  // namespace ob::sound
