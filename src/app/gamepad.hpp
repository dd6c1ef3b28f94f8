#pragma once
// A gamepad through SDL's game controller API. The left stick is the
// on-screen joystick's axes; the right stick and the D-pad move a pointer
// (the game's cursor) and A taps where it is, on the world or on a widget,
// like the mouse's left button; B and Start press the scene's buttons marked
// for them (a panel's close button, the game menu). Pads may come and go
// while the game runs: the first one plugged in steers, the next takes over
// when it is pulled out.
#include <SDL.h>

#include <glm/glm.hpp>

#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace ob {

// Stick deflection below this is the stick's rest, not a push.
inline constexpr float kPadDeadZone = 0.18f;
// How far the pointer goes per second at full deflection, as a share of the
// drawable's height (so it crosses a screen alike on any size).
inline constexpr float kPadPointerSpeed = 1.1f;

class Gamepad {
 public:
  ~Gamepad();
  // Device added / removed and button events; false for any other event.
  bool handle(const SDL_Event& e);
  bool connected() const { return pad_ != nullptr; }

  // This frame's left stick (joystick axes, up is +), once the dead zone is removed.
  glm::vec2 pan() const;
  // The pointer's step for a frame of `dt` seconds on a drawable of `height` pixels.
  glm::vec2 pointer_step(float dt, float height) const;

  // Buttons pressed and released since the last call, in order.
  struct Press {
    SDL_GameControllerButton button;
    bool down;
  };
  std::vector<Press> take_presses() { return std::exchange(presses_, {}); }

 private:
  void open(int device_index);
  float axis(SDL_GameControllerAxis a) const;

  SDL_GameController* pad_ = nullptr;
  SDL_JoystickID id_ = -1;
  std::vector<Press> presses_;
};

// A stick's axis (-32768..32767) as -1..1 with the dead zone taken out.
float pad_axis(Sint16 raw);

}  // namespace ob
