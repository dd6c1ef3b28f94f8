#pragma once
// SDL events -> the game's input. Mouse and touch are the one pointer
// ("Fire1" is the left button or a finger); the panning keys (W A S D and the
// arrows unless the player bound others) are the joystick axes. A press that lands on a UI widget belongs to the UI: it is
// handed to Dear ImGui and never becomes a tap on the world. A press that
// starts on the on-screen joystick drags it until it is let go, wherever
// the pointer goes meanwhile; it is neither a tap nor a widget press. On a
// touch screen a finger that lands on the joystick keeps it, and the next
// finger is the pointer meanwhile: one thumb walks while the other taps.
#include "app/key_bindings.hpp"
#include "platform/input.hpp"

#include <SDL.h>
#include <glm/vec2.hpp>

#include <functional>
#include <utility>
#include <vector>

namespace ob {

// Pointer axes are reported like a desktop engine's mouse axes: a tenth of
// a pixel of motion, a tenth per wheel notch.
inline constexpr float kPointerAxisScale = 0.1f;

class InputMap {
 public:
  // Is this point (drawable pixels) on a widget that takes the pointer?
  std::function<bool(glm::vec2)> over_widget;
  // Is this point (drawable pixels) on the on-screen joystick?
  std::function<bool(glm::vec2)> over_joystick;

  // Window coordinates -> drawable pixels (high-density displays differ).
  void set_window_scale(glm::vec2 s) { scale_ = s; }
  // Size of the drawable, for touch positions (given as fractions).
  void set_drawable_size(glm::vec2 s) { drawable_ = s; }
  // While a text field has the keyboard, keys do not steer.
  void set_keyboard_taken(bool taken) { keyboard_taken_ = taken; }
  // While something covers the game (an advertisement), nothing reaches it:
  // held keys, a world press and a joystick drag are let go.
  void block_game();

  void handle(const SDL_Event& e);

  // A gamepad's pointer: moved by `step` (drawable pixels, kept inside the
  // drawable), and its A button pressing and letting go where it is.
  void pad_move(glm::vec2 step);
  // A pad just plugged in takes the pointer from the middle of the screen.
  void pad_home() { move(drawable_ * 0.5f, drawable_ * 0.5f - pointer_); }
  void pad_button(bool down);

  // The keys as the player bound them. Held panning keys are let go.
  void set_bindings(const KeyBindings& b);
  const KeyBindings& bindings() const { return bindings_; }
  // The key actions other than panning (F1, F3, F11 ...) pressed since the last call.
  std::vector<KeyAction> take_actions() { return std::exchange(actions_, {}); }

  // Writes what was gathered since the last call into the game's input;
  // a press and release within one frame still shows as held for that frame.
  void apply(InputState& in);

  // The pointer as the UI sees it.
  glm::vec2 pointer() const { return pointer_; }
  bool pointer_in_window() const { return in_window_; }
  // The UI's button this frame (a press it captured, held or just made).
  bool ui_button() const { return ui_held_ || ui_pressed_; }
  // A drag that started on the on-screen joystick is under way.
  bool joystick_held() const { return joystick_held_ || stick_finger_down_; }
  // Where that drag is (drawable pixels): the finger on the joystick, else the pointer.
  glm::vec2 joystick_point() const { return stick_finger_down_ ? stick_point_ : pointer_; }
  // Call after the UI has read `ui_button()` for the frame.
  void end_ui_frame() { ui_pressed_ = false; }

 private:
  void press(glm::vec2 at);
  void release();
  void move(glm::vec2 to, glm::vec2 delta);
  void key(SDL_Scancode sc, bool down);

  glm::vec2 scale_{1, 1}, drawable_{1280, 720};
  bool keyboard_taken_ = false;
  glm::vec2 pointer_{0, 0};
  bool in_window_ = false;
  bool world_held_ = false, world_pressed_ = false;
  bool ui_held_ = false, ui_pressed_ = false;
  bool joystick_held_ = false;
  float mouse_x_ = 0, mouse_y_ = 0, scroll_ = 0;
  SDL_FingerID finger_ = 0;  // the finger that is the pointer
  bool finger_down_ = false;
  SDL_FingerID stick_finger_ = 0;  // the finger on the joystick
  bool stick_finger_down_ = false;
  glm::vec2 stick_point_{0, 0};
  KeyBindings bindings_;
  std::vector<KeyAction> actions_;
  // Steering keys held: left, right, down (back), up (forward), as KeyAction's first four.
  bool keys_[4] = {false, false, false, false};
  bool keys_changed_ = false;
};

}  // namespace ob
