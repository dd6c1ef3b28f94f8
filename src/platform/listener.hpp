#pragma once
// Where the player hears sounds from: the main camera's view.
#include "platform/audio.hpp"

#include <cstdint>

namespace ob {

// How loud a sound at `distance` from the camera's focus is heard: full
// within `kFullVolumeDistance`, then falling off with distance.
float distance_gain(float distance);
constexpr float kFullVolumeDistance = 10;
// How far a sound at the edge of the screen sits towards its speaker.
constexpr float kPanWidth = 0.8f;

// How a sound of `volume` at `position` is heard: quieter the farther it is
// from where the middle of the view meets its height, panned as it sits on the
// screen. With no camera it is heard at its own volume, centred.
Heard heard_at(const World& world, const glm::vec3& position, float volume);

// A voice id no other source in the process has (never 0).
uint64_t new_voice();

}  // namespace ob
