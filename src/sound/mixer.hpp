#pragma once
// The mixer: effect voices, a music bed and an ambience bed summed into mono,
// at the listener volume (the mute switch) and the player's music and effects
// volumes, through a limiter so that many sounds at once never clip. Voices
// fade in and out over a few milliseconds so that starts and stops never
// click. Not thread-safe by itself: the audio device locks around it.
#include "sound/dsp.hpp"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ob::sound {

// Samples of one sound at their own rate (the mixer resamples).
struct Clip {
  Buffer samples;
  int rate = 48000;
  bool rises = false;  // one-shots close together climb a scale
};
using ClipRef = std::shared_ptr<const Clip>;

// Mean squares since the last look, per bus (after its volume) and at the
// output, and the output's peak: what the tests and meters read.
struct Levels {
  double effects = 0, music = 0, ambience = 0, out = 0;
  float peak = 0;
  size_t frames = 0;
  double rms(double sum) const { return frames ? std::sqrt(sum / static_cast<double>(frames)) : 0; }
};

class Mixer {
 public:
  static constexpr size_t kMaxVoices = 32;
  static constexpr float kLimit = 0.89f;  // about -1 dB full scale

  explicit Mixer(int rate) : rate_(rate) {}
  int rate() const { return rate_; }

  // Starts an effect. `voice` names who plays it (0: nobody, a one-shot that
  // cannot be stopped); a voice that plays again replaces its old sound.
  // The same one-shot started twice within a few milliseconds sounds once
  // (a button and its own click sound are one click).
  void play(ClipRef clip, const std::string& name, float volume, bool loop, uint64_t voice = 0);
  void set_volume(uint64_t voice, float volume);
  void stop(uint64_t voice);
  void stop_loops();
  // The beds; null fades the bed out. A new bed crossfades from the old one.
  void set_music(ClipRef music);
  void set_ambience(ClipRef ambience);
  // Listener (0 mutes everything), music and effects volumes; changes glide.
  void set_volumes(float listener, float music, float effects);

  void mix(float* out, size_t frames);
  Levels take_levels();
  size_t voice_count() const { return voices_.size(); }

 private:
  enum class Bus { Effects, Music, Ambience };
  struct Voice {
    ClipRef clip;
    std::string name;
    uint64_t id = 0;
    Bus bus = Bus::Effects;
    double position = 0;
    double step = 1;        // source samples per output sample (pitch, rate)
    float volume = 1, target = 1;
    float fade = 0;         // 0..1 fade-in/out gain
    float fade_step = 1;    // per sample; negative while fading out
    bool loop = false;
    bool ending = false;    // fades out, then goes
  };
  void start_bed(Bus bus, ClipRef clip, float fade_s);
  static float sample_at(const Voice& v);

  int rate_;
  std::vector<Voice> voices_;
  uint64_t clock_ = 0;  // output samples mixed so far
  struct Recent {
    bool seen = false;
    uint64_t at = 0;
    int step = 0;
  };
  std::map<std::string, Recent> recent_;  // last start per one-shot name
  float listener_ = 1, music_ = 0.7f, effects_ = 1;
  float g_listener_ = 1, g_music_ = 0.7f, g_effects_ = 1;
  float limiter_env_ = 0;
  Levels levels_;
};

}  // namespace ob::sound
