#pragma once
// Generated background sound. Each scene's music is a piece in sections (an
// intro, two themes, a quiet break, the themes again with new turns, a
// close) several minutes long, with swells and quiet bars; the level
// ambience is a soft bed with far pings falling at random. Both are scores
// the mixer plays note by note, and the same seed always gives the same piece.
#include "sound/mixer.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ob::sound {

// A stable seed from a scene name, so that each scene has its own piece.
uint32_t scene_seed(std::string_view scene);

struct MusicPlan {
  float bpm = 66;
  int root_midi = 45;     // key note of the bass
  bool minor = false;
  struct Section {
    std::string name;     // "intro", "theme A", "theme B", "break", "close"
    int first_bar = 0, bars = 0;
  };
  std::vector<Section> sections;
  std::vector<int> chords;  // scale degree (0..6) of each bar
  std::vector<float> bar_db;  // each bar's level: swells and quiet bars
  struct Note {
    float beat = 0;       // start, in beats from the piece's start
    float beats = 1;      // length
    int midi = 60;
    float gain = 1;
  };
  std::vector<Note> melody;
  int bars() const { return static_cast<int>(chords.size()); }
  float seconds() const { return static_cast<float>(bars() * 4) * 60.f / bpm; }
};

// The plan of a piece: key, sections, progressions, dynamics and melody.
MusicPlan plan_music(uint32_t seed);
// The piece as a score: pads, bass, the melody with its echo, plucked
// arpeggios, soft hats and swells, all at `rate`.
Score compose_music(const MusicPlan& plan, uint32_t seed, int rate);

// Space ambience: a rumble and a drifting wind as a loop, and far-off pings
// (the station's beacons, settling metal) at random moments; its character
// follows the seed.
Score compose_ambience(uint32_t seed, int rate);

}  // namespace ob::sound
