#pragma once
// The autopilot's eyes and fingers: what the screen shows (labels, shown
// objects, positions, the clock) and the presses, taps and pans a player
// makes, all as driver commands.
#include "sim/driver.hpp"
#include "sim/sim_layout.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ob {

// Leading integers of a label text: "12 / 15" -> {12, 15}, "300/1000" -> {300, 1000}.
std::vector<int> numbers_in(const std::string& s);

class Screen {
 public:
  Screen(Driver& driver, std::function<void(const Json&)> on_command)
      : driver_(driver), on_command_(std::move(on_command)) {}

  Json cmd(const Json& c);
  bool ok(const Json& c) { return cmd(c).value("ok", false); }
  // Plays n frames; the clock follows the game's.
  void frames(int n);
  // The clock counts from now (a level's start).
  void start_clock();
  double now() const { return now_; }

  bool shown(const std::string& id);
  bool exists(const std::string& id);
  std::string text(const std::string& label);
  int number(const std::string& label);  // the leading integer of a label
  glm::vec3 position(const std::string& id);
  bool press(const std::string& button);
  bool interactable(const std::string& button);

 private:
  // A component's field as the get command reads it; null when there is none.
  Json field(const std::string& id, const char* type, const char* name);

  Driver& driver_;
  std::function<void(const Json&)> on_command_;
  double now_ = 0;
  double origin_ = 0;  // world time when the level started
};

// Whether someone has got stuck: not moved by more than 5 cm, and a count not
// changed, for how long. Every wait on the astronaut ends with it.
class StuckWatch {
 public:
  StuckWatch(double now, glm::vec3 at, int count = -1) : at_(at), count_(count), moved_(now), changed_(now) {}
  void see(double now, glm::vec3 at);
  void count(double now, int count);
  double still_for(double now) const { return now - moved_; }
  double unchanged_for(double now) const { return now - changed_; }

 private:
  glm::vec3 at_;
  int count_;
  double moved_, changed_;
};

// Tapping objects and ground as a player does, panning the camera rig with the
// joystick to bring them on screen first.
class Touch {
 public:
  Touch(Screen& screen, std::function<bool()> give_up) : screen_(screen), give_up_(std::move(give_up)) {}
  // The level's layout tells collider shapes; the rig and the astronaut are object ids.
  void set_level(const SceneLayout* layout, std::string camera_rig, std::string astronaut);

  bool tap_object(const std::string& id);
  bool tap_ground(glm::vec3 point);
  bool pan_towards(glm::vec3 point, glm::vec2 screen_goal);
  const std::string& last_error() const { return last_error_; }

 private:
  std::vector<glm::vec3> collider_points(const std::string& id);

  Screen& screen_;
  std::function<bool()> give_up_;
  const SceneLayout* layout_ = nullptr;
  std::string camera_rig_, astronaut_;
  std::string last_error_;
};

}  // namespace ob
