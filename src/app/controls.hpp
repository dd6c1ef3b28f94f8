#pragma once
// The desktop controls, as the game explains them (the F1 panel; README lists the same).
// On a touch screen the finger is the pointer and the on-screen joystick moves the view.
// The keys come from the player's bindings (key_bindings.hpp), listed after these.

namespace ob {

struct Control {
  const char* keys;
  const char* action;
};

inline constexpr Control kControls[] = {
    {"Left mouse button / finger", "walk there, dig, pick up; press buttons"},
    {"Drag with the left button", "turn the view around the base (main menu)"},
    {"Mouse wheel", "zoom the view in and out (main menu)"},
};

inline constexpr Control kPadControls[] = {
    {"Gamepad: left stick", "move the view (as the on-screen joystick does)"},
    {"Gamepad: right stick / D-pad", "move the pointer"},
    {"Gamepad: A", "tap where the pointer is"},
    {"Gamepad: B", "close the open panel"},
    {"Gamepad: Start", "the game menu"},
};

}  // namespace ob
