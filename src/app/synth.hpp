#pragma once
// Sounds made from their clip names: every name gets its own short sound
// (pitch, waveform, length, envelope and sweep from a hash of the name), so
// the game is audible without sound files. The mixer plays them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ob {

struct ClipSound {
  enum class Wave { Sine, Triangle, Square, Saw };
  Wave wave = Wave::Sine;
  float frequency = 440;  // Hz at the start
  float sweep = 0;        // octaves gained (or lost) over the sound
  float duration = 0.2f;  // seconds
  float attack = 0.005f;  // seconds to full level
  bool second_note = false;  // a fifth above for the second half: a two-note chime
};

// The sound of a clip name; the same name always gives the same sound.
ClipSound clip_sound(std::string_view name);

// Mono samples in [-1, 1]; empty for an empty name.
std::vector<float> synthesize(const ClipSound& sound, int sample_rate);
std::vector<float> synthesize_clip(std::string_view name, int sample_rate);

using Samples = std::shared_ptr<const std::vector<float>>;

// Sums the playing voices into mono output. Not thread-safe by itself: the
// audio device locks around it.
class Mixer {
 public:
  static constexpr size_t kMaxVoices = 32;

  // Starts a voice. A looping clip already looping starts over instead of
  // doubling; one-shots overlap.
  void play(Samples samples, const std::string& clip, float volume, bool loop);
  void stop(const std::string& clip);
  // Overall level (the listener volume); changes glide over a few ms.
  void set_gain(float gain) { target_gain_ = gain; }
  void mix(float* out, size_t frames);
  size_t voice_count() const { return voices_.size(); }

 private:
  struct Voice {
    Samples samples;
    std::string clip;
    size_t position = 0;
    float volume = 1;
    bool loop = false;
  };
  std::vector<Voice> voices_;
  float gain_ = 1, target_gain_ = 1;
};

}  // namespace ob
