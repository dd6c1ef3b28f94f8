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
};

// The design of a clip name, or null.
const Design* find_design(std::string_view clip);
// Every designed clip name, sorted.
std::vector<std::string> design_names();

// Mono samples of a design at `rate`: edges faded, loops seamless.
Buffer render_design(const Design& d, int rate);
// Empty when the name has no design.
Buffer render_clip(std::string_view clip, int rate);

}  // namespace ob::sound
