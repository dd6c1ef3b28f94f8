#pragma once
// Generated background sound: a calm music loop (a seeded chord progression
// with a melody over it) and a quiet space ambience. Both are seamless loops,
// and the same seed always gives the same piece.
#include "sound/dsp.hpp"

#include <cstdint>
#include <string_view>

namespace ob::sound {

// A stable seed from a scene name, so that each level has its own piece.
uint32_t scene_seed(std::string_view scene);

struct MusicPlan {
  float bpm = 66;
  int bars = 16;          // four beats each; one chord every two bars
  int root_midi = 45;     // key note of the bass
  bool minor = false;
  std::vector<int> chords;   // scale degrees (0..6), one per two bars
  struct Note {
    float beat = 0;       // start, in beats from the loop's start
    float beats = 1;      // length
    int midi = 60;
  };
  std::vector<Note> melody;
  float seconds() const { return static_cast<float>(bars * 4) * 60.f / bpm; }
};

// The plan of a piece: key, progression and melody, from the seed.
MusicPlan plan_music(uint32_t seed);
// The piece rendered as a loop (pads, bass, melody with an echo).
Buffer render_music(const MusicPlan& plan, int rate);

// Quiet space ambience: a low rumble, a slowly drifting wind and far-off
// pings; its character (pitch, brightness, pace) follows the seed.
Buffer render_ambience(uint32_t seed, int rate, float seconds = 24);

}  // namespace ob::sound
