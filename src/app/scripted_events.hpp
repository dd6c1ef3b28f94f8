#pragma once
// Synthetic input for tests and demos: driver operations that schedule real
// SDL events, pushed into SDL's queue at the start of a rendered frame, so
// they take exactly the path a player's input takes.
//
//   {"op":"window_click","x":X,"y":Y,"frame":F[,"hold":H]}   move, press at F, release at F+H (2)
//   {"op":"window_pointer","x":X,"y":Y,"frame":F}            move only
//   {"op":"window_key","key":"W","frame":F[,"hold":H]}       key down at F, up at F+H (2; 0: both
//                                                            at F, as a fast typist's press between two frames)
//   {"op":"window_text","text":"...","frame":F}              typed text
//   {"op":"window_pad","plug":B,"frame":F}                   plugs in (true) or pulls out SDL's virtual gamepad
//   {"op":"window_pad","button":"a","frame":F[,"hold":H]}    a pad button down at F, up at F+H (2)
//   {"op":"window_pad","axis":"leftx","value":V,"frame":F[,"hold":H]}  an axis at V (-1..1) from F to F+H
//   {"op":"at_frame","frame":F,"command":{...}}              a driver command run then
//   {"op":"window_screenshot","file":"PATH","frame":F}       a PNG of frame F, as --screenshot writes the last
// Positions are window coordinates; frame 0 is the first rendered frame.
// Commands for a frame run at its start, before its input and logic.
#include "platform/reflect_json.hpp"

#include <SDL.h>
#include <glm/glm.hpp>

#include <map>
#include <string>
#include <vector>

namespace ob {

class Driver;

class ScriptedEvents {
 public:
  void add_operations(Driver& driver, Uint32 window_id);

  // Pushes the events scheduled up to this frame; returns how many.
  int push_due(int frame);
  // Takes the driver commands scheduled up to this frame, in order.
  std::vector<Json> take_commands(int frame);
  // The pictures to write of this frame, in the order they were asked for.
  std::vector<std::string> take_shots(int frame);
  bool shot_due(int frame) const { return !shots_.empty() && shots_.begin()->first <= frame; }
  bool has_shots() const { return !shots_.empty(); }
  size_t pending() const { return due_.size() + commands_.size() + pad_steps_.size() + shots_.size(); }

  // What the operations schedule (also usable directly).
  void pointer(glm::vec2 at, int frame);
  void click(glm::vec2 at, int frame, int hold);
  bool key(const std::string& name, int frame, int hold);
  bool text(const std::string& utf8, int frame);

 private:
  Json operation(const std::string& op, const Json& c);
  std::multimap<int, SDL_Event> due_;
  std::multimap<int, Json> commands_;
  std::multimap<int, std::string> shots_;
  // The virtual gamepad's steps: plug in or out, or a button or axis value.
  struct PadStep {
    enum class Kind { Plug, Unplug, Button, Axis } kind;
    int index = 0;
    Sint16 value = 0;
  };
  std::multimap<int, PadStep> pad_steps_;
  void run_pad_step(const PadStep& s);
  Json pad_operation(const Json& c, int frame, int hold);
  int pad_device_ = -1;
  SDL_Joystick* pad_ = nullptr;
  Uint32 window_ = 0;
  glm::vec2 last_pointer_{0, 0};
};

}  // namespace ob
