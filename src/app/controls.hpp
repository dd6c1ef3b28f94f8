#pragma once
// The desktop controls, as the game explains them (the F1 panel; README lists the same).
// On a touch screen the finger is the pointer and the on-screen joystick moves the view.

namespace ob {

struct Control {
  const char* keys;
  const char* action;
};

inline constexpr Control kControls[] = {
    {"Left mouse button / finger", "walk there, dig, pick up; press buttons"},
    {"W A S D / arrow keys", "move the view (as the on-screen joystick does)"},
    {"Drag with the left button", "turn the view around the base (main menu)"},
    {"Mouse wheel", "zoom the view in and out (main menu)"},
    {"F1", "show or hide these controls"},
    {"F3", "show or hide the frame-time figures"},
    {"F11", "full screen on or off"},
};

}  // namespace ob
