#include "app/input_map.hpp"

#include <glm/glm.hpp>

namespace ob {

void InputMap::press(glm::vec2 at) {
  pointer_ = at;
  const bool on_joystick = over_joystick && over_joystick(at);
  if (on_joystick && !joystick_held()) {
    joystick_held_ = true;
  } else if (on_joystick) {
    // A finger already holds it: this press belongs to nothing.
  } else if (over_widget && over_widget(at)) {
    ui_held_ = ui_pressed_ = true;
  } else {
    world_held_ = world_pressed_ = true;
  }
}

void InputMap::release() {
  // Whoever took the press gets its release.
  world_held_ = false;
  ui_held_ = false;
  joystick_held_ = false;
}

void InputMap::block_game() {
  world_held_ = world_pressed_ = false;
  joystick_held_ = false;
  stick_finger_down_ = false;  // the rest of that touch is ignored
  for (bool& k : keys_) {
    keys_changed_ |= k;
    k = false;
  }
}

void InputMap::move(glm::vec2 to, glm::vec2 delta) {
  pointer_ = to;
  in_window_ = true;
  mouse_x_ += delta.x * kPointerAxisScale;
  mouse_y_ -= delta.y * kPointerAxisScale;  // up is positive
}

void InputMap::pad_move(glm::vec2 step) {
  if (!in_window_) pointer_ = drawable_ * 0.5f;  // a pad's pointer starts in the middle
  const glm::vec2 to = glm::clamp(pointer_ + step, glm::vec2(0), drawable_ - glm::vec2(1));
  move(to, to - pointer_);
}

void InputMap::pad_button(bool down) {
  if (!in_window_) pointer_ = drawable_ * 0.5f;
  in_window_ = true;
  if (down)
    press(pointer_);
  else
    release();
}

void InputMap::set_bindings(const KeyBindings& b) {
  bindings_ = b;
  for (bool& k : keys_) {
    keys_changed_ |= k;
    k = false;
  }
}

void InputMap::key(SDL_Scancode sc, bool down) {
  const auto action = bindings_.action_of(sc);
  if (!action) return;
  // Typing, not steering (releases still count); function keys are never text.
  const bool function_key = sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12;
  if (down && keyboard_taken_ && !function_key) return;
  const int k = static_cast<int>(*action);
  if (k >= 4) {
    if (down) actions_.push_back(*action);
    return;
  }
  if (keys_[k] != down) keys_changed_ = true;
  keys_[k] = down;
}

void InputMap::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // fingers come as their own events
      move(glm::vec2(e.motion.x, e.motion.y) * scale_, glm::vec2(e.motion.xrel, e.motion.yrel) * scale_);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      in_window_ = true;
      press(glm::vec2(e.button.x, e.button.y) * scale_);
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      pointer_ = glm::vec2(e.button.x, e.button.y) * scale_;
      release();
      break;
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      float notches = e.wheel.preciseY != 0 ? e.wheel.preciseY : static_cast<float>(e.wheel.y);
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      scroll_ += notches * kPointerAxisScale;
      break;
    }
    case SDL_FINGERDOWN: {
      const glm::vec2 at = glm::vec2(e.tfinger.x, e.tfinger.y) * drawable_;
      in_window_ = true;
      // A finger on the free joystick holds it; of the others the first is the pointer.
      if (!joystick_held() && over_joystick && over_joystick(at)) {
        stick_finger_down_ = true;
        stick_finger_ = e.tfinger.fingerId;
        stick_point_ = at;
        if (!finger_down_) pointer_ = at;
        break;
      }
      if (finger_down_) break;
      finger_down_ = true;
      finger_ = e.tfinger.fingerId;
      press(at);
      break;
    }
    case SDL_FINGERMOTION: {
      const glm::vec2 at = glm::vec2(e.tfinger.x, e.tfinger.y) * drawable_;
      const glm::vec2 delta = glm::vec2(e.tfinger.dx, e.tfinger.dy) * drawable_;
      if (stick_finger_down_ && e.tfinger.fingerId == stick_finger_) {
        stick_point_ = at;
        // Alone on the screen it is the pointer too, as a mouse's drag of the joystick is.
        if (!finger_down_) move(at, delta);
      } else if (finger_down_ && e.tfinger.fingerId == finger_) {
        move(at, delta);
      }
      break;
    }
    case SDL_FINGERUP: {
      const glm::vec2 at = glm::vec2(e.tfinger.x, e.tfinger.y) * drawable_;
      if (stick_finger_down_ && e.tfinger.fingerId == stick_finger_) {
        stick_finger_down_ = false;
        stick_point_ = at;
        if (!finger_down_) pointer_ = at;
      } else if (finger_down_ && e.tfinger.fingerId == finger_) {
        finger_down_ = false;
        pointer_ = at;
        release();
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (e.key.repeat) break;
      key(e.key.keysym.scancode, e.type == SDL_KEYDOWN);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_LEAVE) in_window_ = false;
      if (e.window.event == SDL_WINDOWEVENT_ENTER) in_window_ = true;
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Keys released while another window had the focus never arrive.
        for (bool& k : keys_) {
          keys_changed_ |= k;
          k = false;
        }
      }
      break;
    default: break;
  }
}

void InputMap::apply(InputState& in) {
  in.fire1_held = world_held_ || world_pressed_;
  world_pressed_ = false;
  in.pointer = pointer_;
  // Added to what the input already holds, not assigned; the sums restart at zero so that no
  // motion is counted twice.
  in.mouse_x += mouse_x_;
  in.mouse_y += mouse_y_;
  in.scroll += scroll_;
  mouse_x_ = mouse_y_ = scroll_ = 0;
  // Keys steer only while they are involved, so that an on-screen joystick
  // can set the same axes.
  const bool any = keys_[0] || keys_[1] || keys_[2] || keys_[3];
  // Opposite keys cancel out: left and right together give 1 - 1 = 0. In the frame after the last
  // key comes up, keys_changed_ still lets the zeros through; from then on the axes are left to
  // others.
  if (any || keys_changed_) {
    in.joystick_h = static_cast<float>(keys_[1]) - static_cast<float>(keys_[0]);
    in.joystick_v = static_cast<float>(keys_[3]) - static_cast<float>(keys_[2]);
  }
  keys_changed_ = false;
}

}  // namespace ob
