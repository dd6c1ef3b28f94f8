#pragma once
// Input as the game reads it: the pointer button "Fire1", the pointer position
// and axes, and the on-screen joystick. The app fills it from SDL; headless,
// the driver sets it.
#include "platform/ui_types.hpp"

#include <string_view>

namespace ob {

struct InputState {
  // Set by the source before a frame.
  bool fire1_held = false;
  Point pointer{0, 0};  // screen pixels from the top left
  bool pointer_in_world = true;  // false while the pointer is over a UI widget or outside the window
  float mouse_x = 0, mouse_y = 0, scroll = 0;
  float joystick_h = 0, joystick_v = 0;

  // Derived in step 2 of the frame.
  bool fire1_down = false;
  bool fire1_up = false;

  void begin_frame() {
    fire1_down = fire1_held && !was_held_;
    fire1_up = !fire1_held && was_held_;
    was_held_ = fire1_held;
  }
  // Per-frame axes are consumed once read by a frame.
  void end_frame() { mouse_x = mouse_y = scroll = 0; }

  bool get_button_down(std::string_view name) const { return name == "Fire1" && fire1_down; }
  bool get_button_up(std::string_view name) const { return name == "Fire1" && fire1_up; }
  float get_axis(std::string_view name) const {
    if (name == "Mouse X") return mouse_x;
    if (name == "Mouse Y") return mouse_y;
    if (name == "Mouse ScrollWheel") return scroll;
    if (name == "Horizontal") return joystick_h;
    if (name == "Vertical") return joystick_v;
    return 0;
  }

 private:
  bool was_held_ = false;
};

}  // namespace ob
