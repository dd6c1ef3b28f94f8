#pragma once
// The game's sounds: one table maps every clip name the scenes use to its
// design (layers from the toolkit, plus how the mixer treats it). A clip name
// without a design is a mistake in the scene, reported by the scene check.
#include "sound/dsp.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace ob::sound {

struct Design {
  std::vector<Layer> layers;
  float level = 0.5f;        // peak after rendering
  bool loop = false;         // played over and over while its source runs
  float loop_length = 0;     // seconds of a loop (0: the layers' length)
  float echo_delay = 0;      // seconds; 0: dry
  float echo_feedback = 0;
  float echo_wet = 0;
  bool rises = false;        // repeats close together climb a scale (banking)
  int takes = 1;             // variants rendered; each play picks one
  float spread_cents = 150;  // each play's pitch within this of the design
  float spread_db = 2;       // and its gain
};

// The design of a clip name, or null.
const Design* find_design(std::string_view clip);
// Every designed clip name, sorted.
std::vector<std::string> design_names();

// Mono samples of a design at `rate`: edges faded, loops seamless. Take 0 is
// the design itself; later takes are its variants (another grain of noise,
// a slightly different ring and balance), as a second recording would be.
Buffer render_design(const Design& d, int rate, int take = 0);
// Empty when the name has no design.
Buffer render_clip(std::string_view clip, int rate, int take = 0);

}  // namespace ob::sound
