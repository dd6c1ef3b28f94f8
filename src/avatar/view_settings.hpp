#pragma once

namespace ob {

// View settings chosen in play: shared by every scene of the running app, never persisted.
struct ViewSettings {
  float Speed = 0;    // camera panning, world units per frame at full joystick deflection
  bool Mute = false;  // all sound off
};

}  // namespace ob
