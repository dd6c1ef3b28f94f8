#pragma once
// The mixer: effect voices, the music and the ambience summed into stereo, at
// the listener volume (the mute switch) and the player's music and effects
// volumes. Each play of an effect takes one of its clip's variants at a pitch
// and gain of its own; world sounds are panned. The effects pass a bus
// compressor, the sum a low cut for small speakers and a true-peak limiter,
// so that a busy base is as loud as a quiet one and nothing clips. Voices fade
// in and out over a few milliseconds so that starts and stops never click.
// Not thread-safe by itself: the audio device locks around it.
#include "sound/dsp.hpp"

#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ob::sound {

// Mono samples of one sound at their own rate (the mixer resamples), in one
// or more variants ("takes"); each play picks one.
struct Clip {
  std::vector<Buffer> takes;
  int rate = 48000;
  bool rises = false;         // one-shots close together climb a scale (banking)
  float spread_cents = 150;   // each play's pitch lies within this of the design
  float spread_db = 2;        // and its gain within this
  const Buffer& samples() const { return takes.front(); }
};
using ClipRef = std::shared_ptr<const Clip>;

// Music and ambience as a score: sounds and when each is played, so that a
// piece minutes long costs seconds of samples. After `length` seconds the
// notes start over. Scattered notes fall at random (seeded) moments instead.
struct Score {
  std::vector<Clip> sounds;
  struct Note {
    double at = 0;  // seconds from the start of the piece
    uint32_t sound = 0;
    float gain = 1;
    float pan = 0;
  };
  std::vector<Note> notes;  // by time
  double length = 0;
  struct Scatter {
    std::vector<uint32_t> sounds;  // one of these at each fall
    float gap_min = 0, gap_max = 0;  // seconds between falls
    float gain = 1, spread_db = 0, pan = 0;  // level, its spread, pan spread
  } scatter;
  uint64_t seed = 1;  // of the scattered notes
  float level = 1;    // of the whole piece (music sits lower under a level's effects)
};
using ScoreRef = std::shared_ptr<const Score>;

// Mean squares since the last look, per bus (after its volume, both channels)
// and at the output, and the output's peak: what the tests and meters read.
struct Levels {
  double effects = 0, music = 0, ambience = 0, out = 0;
  float peak = 0;
  size_t frames = 0;
  double rms(double sum) const { return frames ? std::sqrt(sum / static_cast<double>(2 * frames)) : 0; }
};

// One effect as it was heard: which variant, how far from the design's pitch
// and level, and where. Plays merged into an earlier one are not heard.
struct Played {
  uint64_t at = 0;  // output frame
  std::string name;
  int take = 0;
  float cents = 0, db = 0, pan = 0;
};

class Mixer {
 public:
  static constexpr size_t kMaxVoices = 32;
  static constexpr int kChannels = 2;
  static constexpr float kCeiling = 0.84f;  // -1.5 dB: true peaks stay under -1 dBTP
  static constexpr float kSameSound = 0.06f;  // seconds: onsets of one clip closer than this merge

  explicit Mixer(int rate, uint64_t seed = 1);
  int rate() const { return rate_; }
  // The variations' stream; the same seed and the same plays give the same mix.
  void seed(uint64_t seed) { dice_ = Stream(seed); }

  // Starts an effect. `voice` names who plays it (0: a one-shot that cannot
  // be stopped); a voice that plays again replaces its old sound.
  void play(ClipRef clip, const std::string& name, float volume, float pan, bool loop, uint64_t voice = 0);
  void place(uint64_t voice, float volume, float pan);
  void set_volume(uint64_t voice, float volume);
  void stop(uint64_t voice);
  void stop_loops();
  // The music and the ambience; null fades them out. A new score crossfades
  // from the old one, the same score carries on.
  void set_music(ScoreRef music);
  void set_ambience(ScoreRef ambience);
  // Listener (0 mutes everything), music and effects volumes; changes glide.
  void set_volumes(float listener, float music, float effects);

  // Interleaved stereo: 2 * `frames` floats.
  void mix(float* out, size_t frames);
  Levels take_levels();
  size_t voice_count() const { return voices_.size(); }
  size_t music_voice_count() const;
  // The last plays heard, oldest first.
  const std::deque<Played>& played() const { return played_; }

 private:
  enum class Bus { Effects, Music, Ambience };
  struct Voice {
    ClipRef clip;
    const Buffer* take = nullptr;
    std::string name;
    uint64_t id = 0;
    double position = 0;
    double step = 1;        // source samples per output sample (pitch, rate)
    float volume = 1, target = 1;
    float vary = 1;         // this play's gain variation
    float pan = 0, pan_target = 0;
    float share = 1;        // of its clip's voices (many alike are not many times as loud)
    float gain_l = 0, gain_r = 0;  // applied at the end of the last block
    float fade = 0;         // 0..1 fade-in/out gain
    float fade_step = 1;    // per sample; negative while fading out
    bool loop = false;
    bool ending = false;    // fades out, then goes
  };
  struct NoteVoice {
    const Buffer* samples = nullptr;
    double position = 0, step = 1;
    float gain_l = 0, gain_r = 0;
  };
  struct Player {
    ScoreRef score;
    Bus bus = Bus::Music;
    double clock = 0;      // output frames into the piece
    size_t next = 0;       // the next note to start
    double next_scatter = 0;
    Stream dice;
    std::vector<NoteVoice> notes;
    float fade = 0, fade_step = 0;
    bool ending = false;
  };
  struct Recent {
    bool seen = false;
    uint64_t at = 0;
    int step = 0;
    int take = -1;
    float cents = 0;
  };
  void start_score(Bus bus, ScoreRef score);
  void mix_block(float* out, size_t frames);
  void run_players(size_t frames, float* music, float* ambience);
  void master(const float* effects, const float* music, const float* ambience, float* out, size_t frames);
  float limit(float l, float r, float* out_l, float* out_r);

  int rate_;
  Stream dice_;
  std::vector<Voice> voices_;
  std::vector<Player> players_;
  uint64_t clock_ = 0;  // output frames mixed so far
  std::map<std::string, Recent> recent_;  // last start per one-shot name
  std::deque<Played> played_;
  float listener_ = 1, music_ = 0.7f, effects_ = 1;
  float g_listener_ = 1, g_music_ = 0.7f, g_effects_ = 1;
  // Bus compressor of the effects, and the music's ducking under them.
  float comp_env_ = 0, comp_gain_ = 1, duck_gain_ = 1, busy_env_ = 0;
  float level_env_ = 1e-3f, level_gain_ = 1;  // the leveller
  // Low cut of the sum, per channel (direct form I, in double).
  struct Cut {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  };
  std::array<Cut, 2> cut_{};
  double cut_b0_ = 1, cut_b1_ = 0, cut_b2_ = 0, cut_a1_ = 0, cut_a2_ = 0;
  // True-peak limiter: the input is oversampled to find peaks between
  // samples; the gain reaches its low before the peak leaves the delay.
  static constexpr int kTaps = 16;      // interpolation taps per phase
  static constexpr int kLook = 64;      // frames of look-ahead
  static constexpr int kHistory = 256;  // ring length (a power of two)
  float phase_[3][kTaps] = {};               // between-sample points at 1/4, 2/4, 3/4
  float reach_ = 1;                          // the largest sum of a phase's |taps|
  std::array<float, 2 * kHistory> ring_{};   // input, interleaved
  std::array<float, kHistory> env_{};        // gain needed, released slowly
  std::array<float, kHistory> held_{};       // its lowest over the look-ahead
  std::array<uint32_t, kHistory> lows_{};    // frames whose env may still be the lowest
  unsigned lows_head_ = 0, lows_tail_ = 0;
  double held_sum_ = 0;
  uint32_t frame_ = 0;                        // input frames seen by the limiter
  float release_env_ = 1;
  float release_ = 0;
  Levels levels_;
};

}  // namespace ob::sound
