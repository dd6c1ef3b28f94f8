/*
 * Keeps one SDL controller open at a time and turns its sticks and buttons into panning, pointer
 * steps and queued presses. Events come in through handle(), which opens or closes the pad and
 * queues presses until the caller takes them. Sticks and the D-pad are polled instead, and read as
 * zero without a pad.
 */
#include "app/gamepad.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace ob {

float pad_axis(Sint16 raw) {
  // Dividing by 32767 puts -32768 just past -1, hence the clamp. A raw 16384 gives 0.5 here and
  // about 0.39 once the dead zone is taken out.
  const float v = std::clamp(static_cast<float>(raw) / 32767.f, -1.f, 1.f);
  const float a = std::abs(v);
  if (a < kPadDeadZone) return 0;
  // What is left after the dead zone spans 0..1, so a gentle push starts slow.
  return std::copysign((a - kPadDeadZone) / (1 - kPadDeadZone), v);
}

Gamepad::~Gamepad() {
  if (pad_) SDL_GameControllerClose(pad_);
}

void Gamepad::open(int device_index) {
  if (pad_ || !SDL_IsGameController(device_index)) return;
  pad_ = SDL_GameControllerOpen(device_index);
  if (!pad_) {
    spdlog::warn("gamepad {} cannot be opened: {}", device_index, SDL_GetError());
    return;
  }
  // Added events carry a device index, but removal and button events carry this instance id.
  id_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_));
  const char* name = SDL_GameControllerName(pad_);
  spdlog::info("gamepad: {}", name ? name : "(no name)");
}

bool Gamepad::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      open(e.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (pad_ && e.cdevice.which == id_) {
        // pad_ must be null before the loop below, since open() does nothing while a pad is held.
        SDL_GameControllerClose(pad_);
        pad_ = nullptr;
        id_ = -1;
        spdlog::info("gamepad removed");
        // Another pad still plugged in takes over.
        for (int i = 0; i < SDL_NumJoysticks() && !pad_; ++i) open(i);
      }
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (pad_ && e.cbutton.which == id_)
        presses_.push_back({static_cast<SDL_GameControllerButton>(e.cbutton.button), e.type == SDL_CONTROLLERBUTTONDOWN});
      return true;
    default: return false;
  }
}

float Gamepad::axis(SDL_GameControllerAxis a) const {
  return pad_ ? pad_axis(SDL_GameControllerGetAxis(pad_, a)) : 0.f;
}

glm::vec2 Gamepad::pan() const {
  return {axis(SDL_CONTROLLER_AXIS_LEFTX), -axis(SDL_CONTROLLER_AXIS_LEFTY)};
}

glm::vec2 Gamepad::pointer_step(float dt, float height) const {
  if (!pad_) return {0, 0};
  glm::vec2 d(axis(SDL_CONTROLLER_AXIS_RIGHTX), axis(SDL_CONTROLLER_AXIS_RIGHTY));
  const auto held = [&](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad_, b) ? 1.f : 0.f; };
  d.x += held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) - held(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  d.y += held(SDL_CONTROLLER_BUTTON_DPAD_DOWN) - held(SDL_CONTROLLER_BUTTON_DPAD_UP);
  // Stick and D-pad together move no faster along an axis than either alone.
  d = glm::clamp(d, glm::vec2(-1), glm::vec2(1));
  return d * (kPadPointerSpeed * height * dt);
}

}  // namespace ob
