/*
 * Turns JSON operations into input that happens on chosen frames. An operation is checked first,
 * then filed in one of four multimaps keyed by frame number: SDL events, gamepad steps, driver
 * commands and picture paths. The frame loop drains them with push_due, take_commands and
 * take_shots, which hand over what is due up to the given frame and then erase it. Entries for the
 * same frame keep the order they were scheduled in, and presses rely on that. add_operations comes
 * first, since it sets the window id that events are stamped with.
 */
#include "app/scripted_events.hpp"

#include "sim/driver.hpp"

#include <cmath>
#include <cstring>

namespace ob {

namespace {

constexpr int kMaxFrame = 60 * 60 * 60;  // an hour of frames
constexpr int kMaxHold = 600;
// The error message in operation spells this limit out, so the two change together.
constexpr size_t kMaxText = 1000;

// A missing field takes def without a range check. A present one is compared as 64 bits before it
// is narrowed, so a value too large for int is refused instead of wrapping.
bool frame_value(const Json& c, const char* name, int def, int lo, int hi, int* out, std::string* error) {
  if (!c.contains(name)) {
    *out = def;
    return true;
  }
  if (!c[name].is_number_integer() || c[name].get<int64_t>() < lo || c[name].get<int64_t>() > hi) {
    *error = std::string("\"") + name + "\" must be an integer from " + std::to_string(lo) + " to " +
             std::to_string(hi);
    return false;
  }
  *out = static_cast<int>(c[name].get<int64_t>());
  return true;
}

// The bound of 1e5 keeps the later rounding to Sint32 in range.
bool position(const Json& c, glm::vec2* out, std::string* error) {
  for (const char* k : {"x", "y"})
    if (!c.contains(k) || !c[k].is_number() || !std::isfinite(c[k].get<double>()) || std::abs(c[k].get<double>()) > 1e5) {
      *error = "\"x\" and \"y\" must be window coordinates";
      return false;
    }
  *out = {c["x"].get<float>(), c["y"].get<float>()};
  return true;
}

}  // namespace

// The relative motion is measured from the previously scheduled position, in the order of the
// calls and not of the frames. The first is measured from (0, 0): scheduling (100, 50) and then
// (130, 40) gives relative moves of (100, 50) and (30, -10).
void ScriptedEvents::pointer(glm::vec2 at, int frame) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window_;
  e.motion.x = static_cast<Sint32>(std::lround(at.x));
  e.motion.y = static_cast<Sint32>(std::lround(at.y));
  e.motion.xrel = static_cast<Sint32>(std::lround(at.x - last_pointer_.x));
  e.motion.yrel = static_cast<Sint32>(std::lround(at.y - last_pointer_.y));
  last_pointer_ = at;
  due_.emplace(frame, e);
}

// The move is filed before the press under the same frame, so the pointer is already there when
// the button goes down. With frame 10 and hold 2, the release comes at frame 12.
void ScriptedEvents::click(glm::vec2 at, int frame, int hold) {
  pointer(at, frame);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = window_;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.clicks = 1;
  e.button.x = static_cast<Sint32>(std::lround(at.x));
  e.button.y = static_cast<Sint32>(std::lround(at.y));
  due_.emplace(frame, e);
  e.type = SDL_MOUSEBUTTONUP;
  e.button.state = SDL_RELEASED;
  due_.emplace(frame + hold, e);
}

// An unknown name schedules nothing. The key code is looked up from the scancode in the current
// layout. No text event is made, so typing into a field takes text().
bool ScriptedEvents::key(const std::string& name, int frame, int hold) {
  const SDL_Scancode sc = SDL_GetScancodeFromName(name.c_str());
  if (sc == SDL_SCANCODE_UNKNOWN) return false;
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = window_;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
  due_.emplace(frame, e);
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  due_.emplace(frame + hold, e);
  return true;
}

bool ScriptedEvents::text(const std::string& utf8, int frame) {
  // One event holds up to 31 bytes; cut only between characters.
  size_t at = 0;
  while (at < utf8.size()) {
    // A piece that would end inside a character shrinks until the next one starts on a lead byte.
    // If a three-byte character starts at byte 30, the first piece is cut from 31 bytes to 30.
    size_t n = std::min(utf8.size() - at, sizeof(SDL_TextInputEvent::text) - 1);
    while (n > 0 && at + n < utf8.size() && (static_cast<unsigned char>(utf8[at + n]) & 0xC0) == 0x80) --n;
    // Reached when 31 continuation bytes follow one another, which UTF-8 does not allow. Without
    // this return, at would stop advancing and the loop would not end.
    if (n == 0) return false;
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window_;
    // The event was zeroed and n is at most 31, so a terminating zero remains.
    std::memcpy(e.text.text, utf8.data() + at, n);
    due_.emplace(frame, e);
    at += n;
  }
  return true;
}

// SDL_Quit detaches a pad still plugged in at the end.
void ScriptedEvents::run_pad_step(const PadStep& s) {
  switch (s.kind) {
    case PadStep::Kind::Plug:
      if (pad_) return;
      SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
      pad_device_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
      if (pad_device_ >= 0) pad_ = SDL_JoystickOpen(pad_device_);
      break;
    case PadStep::Kind::Unplug:
      if (!pad_) return;
      // The handle is closed before its device is detached, and cleared so that later button and
      // axis steps do nothing.
      SDL_JoystickClose(pad_);
      pad_ = nullptr;
      SDL_JoystickDetachVirtual(pad_device_);
      pad_device_ = -1;
      break;
    case PadStep::Kind::Button:
      if (pad_) SDL_JoystickSetVirtualButton(pad_, s.index, static_cast<Uint8>(s.value));
      break;
    case PadStep::Kind::Axis:
      if (pad_) SDL_JoystickSetVirtualAxis(pad_, s.index, s.value);
      break;
  }
}

// If several of the fields are present, the first in the order plug, button, axis wins. Checks
// come before scheduling, so a refused operation leaves nothing behind.
Json ScriptedEvents::pad_operation(const Json& c, int frame, int hold) {
  if (c.contains("plug")) {
    if (!c["plug"].is_boolean()) return Driver::fail("\"plug\" must be true or false");
    pad_steps_.emplace(frame, PadStep{c["plug"].get<bool>() ? PadStep::Kind::Plug : PadStep::Kind::Unplug});
  } else if (c.contains("button")) {
    const auto b = c["button"].is_string() ? SDL_GameControllerGetButtonFromString(c["button"].get<std::string>().c_str())
                                           : SDL_CONTROLLER_BUTTON_INVALID;
    if (b == SDL_CONTROLLER_BUTTON_INVALID) return Driver::fail("\"button\" must be a pad button such as \"a\"");
    pad_steps_.emplace(frame, PadStep{PadStep::Kind::Button, b, 1});
    pad_steps_.emplace(frame + hold, PadStep{PadStep::Kind::Button, b, 0});
  } else if (c.contains("axis")) {
    const auto a = c["axis"].is_string() ? SDL_GameControllerGetAxisFromString(c["axis"].get<std::string>().c_str())
                                         : SDL_CONTROLLER_AXIS_INVALID;
    if (a == SDL_CONTROLLER_AXIS_INVALID) return Driver::fail("\"axis\" must be a pad axis such as \"leftx\"");
    // Written as a negated <= so that NaN is refused too.
    if (!c.contains("value") || !c["value"].is_number() || !(std::abs(c["value"].get<double>()) <= 1))
      return Driver::fail("\"value\" must be a number from -1 to 1");
    // Full deflection is 32767 either way: -1 gives -32767 and 0.5 rounds to 16384.
    const auto v = static_cast<Sint16>(std::lround(c["value"].get<double>() * 32767));
    pad_steps_.emplace(frame, PadStep{PadStep::Kind::Axis, a, v});
    pad_steps_.emplace(frame + hold, PadStep{PadStep::Kind::Axis, a, 0});
  } else {
    return Driver::fail("window_pad needs \"plug\", \"button\" or \"axis\"");
  }
  return Driver::ok({{"frame", frame}});
}

// Steps for skipped frames are still run, as the bound takes in earlier keys. Pad steps go first
// and are not counted. An event SDL filters out or refuses is not counted either, but it is erased
// all the same and not tried again.
int ScriptedEvents::push_due(int frame) {
  const auto pad_end = pad_steps_.upper_bound(frame);
  for (auto it = pad_steps_.begin(); it != pad_end; ++it) run_pad_step(it->second);
  pad_steps_.erase(pad_steps_.begin(), pad_end);
  int pushed = 0;
  auto end = due_.upper_bound(frame);
  for (auto it = due_.begin(); it != end; ++it) {
    SDL_Event e = it->second;
    if (SDL_PushEvent(&e) == 1) ++pushed;
  }
  due_.erase(due_.begin(), end);
  return pushed;
}

std::vector<std::string> ScriptedEvents::take_shots(int frame) {
  std::vector<std::string> out;
  auto end = shots_.upper_bound(frame);
  for (auto it = shots_.begin(); it != end; ++it) out.push_back(std::move(it->second));
  shots_.erase(shots_.begin(), end);
  return out;
}

// Commands are returned, not run here, so one that schedules further operations does not change
// the map while it is being walked.
std::vector<Json> ScriptedEvents::take_commands(int frame) {
  std::vector<Json> out;
  auto end = commands_.upper_bound(frame);
  for (auto it = commands_.begin(); it != end; ++it) out.push_back(std::move(it->second));
  commands_.erase(commands_.begin(), end);
  return out;
}

// The answer confirms that the operation was scheduled, not that it has happened. Both frame and
// hold are checked for every operation, even those that ignore hold. Names not matched end in the
// text branch, so a new operation needs a branch of its own.
Json ScriptedEvents::operation(const std::string& op, const Json& c) {
  std::string error;
  int frame = 0, hold = 2;
  // A key may go down and up within one frame; a click is held for one at least.
  const int least_hold = op == "window_key" ? 0 : 1;
  if (!frame_value(c, "frame", 0, 0, kMaxFrame, &frame, &error) ||
      !frame_value(c, "hold", 2, least_hold, kMaxHold, &hold, &error))
    return Driver::fail(error);
  if (op == "window_click" || op == "window_pointer") {
    glm::vec2 at;
    if (!position(c, &at, &error)) return Driver::fail(error);
    op == "window_click" ? click(at, frame, hold) : pointer(at, frame);
  } else if (op == "at_frame") {
    if (!c.contains("command") || !c["command"].is_object()) return Driver::fail("\"command\" must be a driver command");
    // The command's contents are not checked here, just that it is an object.
    commands_.emplace(frame, c["command"]);
  } else if (op == "window_screenshot") {
    if (!c.contains("file") || !c["file"].is_string() || c["file"].get_ref<const std::string&>().empty())
      return Driver::fail("\"file\" must be the path of the picture to write");
    shots_.emplace(frame, c["file"].get<std::string>());
  } else if (op == "window_pad") {
    return pad_operation(c, frame, hold);
  } else if (op == "window_key") {
    if (!c.contains("key") || !c["key"].is_string()) return Driver::fail("\"key\" must be a key name such as \"W\"");
    if (!key(c["key"].get<std::string>(), frame, hold))
      return Driver::fail("unknown key \"" + c["key"].get<std::string>() + "\"");
  } else {
    if (!c.contains("text") || !c["text"].is_string() || c["text"].get_ref<const std::string&>().size() > kMaxText)
      return Driver::fail("\"text\" must be a text of at most 1000 bytes");
    if (!text(c["text"].get<std::string>(), frame)) return Driver::fail("\"text\" is not UTF-8");
  }
  return Driver::ok({{"frame", frame}});
}

// The callbacks capture this, so the object must stay at its address for as long as the driver can
// call them.
void ScriptedEvents::add_operations(Driver& driver, Uint32 window_id) {
  window_ = window_id;
  for (const char* op : {"window_click", "window_pointer", "window_key", "window_text", "window_pad", "at_frame",
                         "window_screenshot"})
    driver.add_window_operation(op, [this, name = std::string(op)](Driver&, const Json& c) { return operation(name, c); });
}

}  // namespace ob
