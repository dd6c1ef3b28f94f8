#pragma once
// The automation driver: JSON lines in, one JSON answer line out per command.
// Tests, the autopilot and outside tools drive the game through it.
#include "platform/engine_setup.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <iosfwd>
#include <map>
#include <string>

namespace ob {

class Driver {
 public:
  explicit Driver(Engine& engine);

  // One command; the answer is {"ok":true,...} or {"ok":false,"error":"..."}.
  Json handle(const Json& command);
  // One input line (any bytes); always one answer line, never throws.
  std::string handle_line(const std::string& line);
  // Reads lines until end of input; returns the process exit code.
  int run(std::istream& in, std::ostream& out);

  // Every headless operation is in the one table (sim/driver_ops.hpp). The
  // desktop front end adds the few that need its window (scripted SDL input).
  using WindowOperation = std::function<Json(Driver&, const Json& command)>;
  void add_window_operation(const std::string& name, WindowOperation op) { window_ops_[name] = std::move(op); }

  Engine& engine() { return engine_; }
  // Finds an object by scene id, or by name where the name is unique.
  GameObject* resolve_object(const Json& command, std::string* error);
  Component* resolve_component(const Json& command, std::string* error);
  // The same lookups with the key and type as they are, for in-process
  // callers (the autopilot) that need no command object.
  GameObject* find_object(std::string_view key, std::string* error);
  Component* find_component(std::string_view key, std::string_view type, std::string* error);
  // Steps `frames` frames of 1/60 s.
  void step(int64_t frames);

  static Json ok(Json extra = Json::object());
  static Json fail(const std::string& error);

 private:
  Engine& engine_;
  std::map<std::string, WindowOperation> window_ops_;
};

}  // namespace ob
