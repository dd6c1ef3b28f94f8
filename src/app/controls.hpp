#pragma once
// The desktop controls, as the game explains them (the F1 panel; README lists the same).
// On a touch screen the finger is the pointer and the on-screen joystick moves the view.
// The keys come from the player's bindings (key_bindings.hpp), listed after these.

#include "platform/catalogue.hpp"

namespace ob {

struct Control {
  const char* keys;
  const char* action;
};

inline constexpr Control kControls[] = {
    {ui_text("Left mouse button / finger"), ui_text("walk there, dig, pick up; press buttons")},
    {ui_text("Drag with the left button"), ui_text("turn the view around the base (main menu)")},
    {ui_text("Mouse wheel"), ui_text("zoom the view in and out (main menu)")},
};

inline constexpr Control kPadControls[] = {
    {ui_text("Gamepad: left stick"), ui_text("move the view (as the on-screen joystick does)")},
    {ui_text("Gamepad: right stick / D-pad"), ui_text("move the pointer")},
    {ui_text("Gamepad: A"), ui_text("tap where the pointer is")},
    {ui_text("Gamepad: B"), ui_text("close the open panel")},
    {ui_text("Gamepad: Start"), ui_text("the game menu")},
};

}  // namespace ob
