#include "sim/autopilot_screen.hpp"

#include <cmath>
#include <limits>

namespace ob {

namespace {

constexpr glm::vec2 kScreenCentre{640, 400};

glm::vec3 vec3_of(const Json& v) {
  if (!v.is_array() || v.size() != 3) return glm::vec3(0);
  return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

}  // namespace

// Leading integers of a label text: "12 / 15" -> {12, 15}, "300/1000" -> {300, 1000}.
std::vector<int> numbers_in(const std::string& s) {
  std::vector<int> out;
  size_t i = 0;
  while (i < s.size()) {
    const bool neg = s[i] == '-' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]));
    if (std::isdigit(static_cast<unsigned char>(s[i])) || neg) {
      size_t j = i + (neg ? 1 : 0);
      long long v = 0;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
        v = std::min<long long>(v * 10 + (s[j] - '0'), std::numeric_limits<int>::max());
        ++j;
      }
      out.push_back(static_cast<int>(neg ? -v : v));
      i = j;
    } else {
      ++i;
    }
  }
  return out;
}

// ---- what the screen shows ------------------------------------------------------------------

Json Screen::cmd(const Json& c) {
  if (on_command_) on_command_(c);
  return driver_.handle(c);
}

// The queries below run the driver's own lookups in-process: the same answers
// as the commands, without building and parsing a command and an answer
// each. An audit hook still sees each as the command it stands for.
void Screen::frames(int n) {
  if (on_command_) on_command_({{"op", "step"}, {"frames", n}});
  if (n < 0 || !driver_.engine().world()) return;  // what the step command refuses
  driver_.step(n);
  now_ = driver_.engine().world()->time().time - origin_;
}

bool Screen::exists(const std::string& id) {
  if (id.empty()) return false;
  if (on_command_) on_command_({{"op", "get"}, {"object", id}});
  std::string error;
  return driver_.find_object(id, &error) != nullptr;
}

bool Screen::shown(const std::string& id) {
  if (id.empty()) return false;
  if (on_command_) on_command_({{"op", "get"}, {"object", id}});
  std::string error;
  const GameObject* o = driver_.find_object(id, &error);
  return o && o->active_in_hierarchy();
}

Json Screen::field(const std::string& id, const char* type, const char* name) {
  if (on_command_) on_command_({{"op", "get"}, {"object", id}, {"component", type}, {"field", name}});
  std::string error;
  const Component* c = driver_.find_component(id, type, &error);
  const FieldInfo* f = c ? c->type().field(name) : nullptr;
  return f ? write_field(*f, *c) : Json();
}

std::string Screen::text(const std::string& label) {
  if (label.empty()) return {};
  const Json v = field(label, "Label", "text");
  return v.is_string() ? v.get<std::string>() : std::string();
}

int Screen::number(const std::string& label) {
  const auto n = numbers_in(text(label));
  return n.empty() ? 0 : n[0];
}

glm::vec3 Screen::position(const std::string& id) {
  if (on_command_) on_command_({{"op", "position"}, {"object", id}});
  std::string error;
  const GameObject* o = driver_.find_object(id, &error);
  return o ? o->world_position() : glm::vec3(0);
}

bool Screen::interactable(const std::string& button) {
  const Json v = field(button, "Button", "interactable");
  return v.is_boolean() && v.get<bool>();
}

bool Screen::press(const std::string& button) {
  if (button.empty()) return false;
  const Json a = cmd({{"op", "press"}, {"object", button}});
  return a.value("ok", false) && a.value("pressed", false);
}

void Screen::start_clock() {
  origin_ = 0;
  frames(0);  // a step of no frames reads the clock
  origin_ = now_;
  now_ = 0;
}

// ---- stuck ----------------------------------------------------------------------------------

void StuckWatch::see(double now, glm::vec3 at) {
  if (glm::length(at - at_) > 0.05f) {
    at_ = at;
    moved_ = now;
  }
}

void StuckWatch::count(double now, int count) {
  if (count != count_) {
    count_ = count;
    changed_ = now;
  }
}

// ---- tapping and panning ----------------------------------------------------------------------

void Touch::set_level(const SceneLayout* layout, std::string camera_rig, std::string astronaut) {
  layout_ = layout;
  camera_rig_ = std::move(camera_rig);
  astronaut_ = std::move(astronaut);
}

// Moves the camera rig with the joystick until `point` appears near
// `screen_goal`. Far off screen the rig heads for the point by the ground the
// screen's middle shows; near it, a camera move equals the opposite move of
// the point, so the screen's response to a rig step is read off two shifted
// points.
bool Touch::pan_towards(glm::vec3 point, glm::vec2 screen_goal) {
  if (camera_rig_.empty()) return false;
  auto screen_of = [&](glm::vec3 p) -> std::optional<glm::vec3> {
    const Json a = screen_.cmd({{"op", "view"}, {"point", {p.x, p.y, p.z}}});
    if (!a.value("ok", false)) return std::nullopt;
    return glm::vec3(a["screen"][0].get<float>(), a["screen"][1].get<float>(), a["depth"].get<float>());
  };
  bool held = false, reached = false;
  glm::vec3 last_rig = screen_.position(camera_rig_);
  int still = 0;
  for (int f = 0; f < 900 && !give_up_(); ++f) {
    const auto s0 = screen_of(point);
    if (!s0) break;
    glm::vec2 d{0};  // wanted rig displacement on x and z
    const bool far = s0->z <= 0 || s0->x < -640 || s0->x > 1920 || s0->y < -360 || s0->y > 1080;
    if (far) {
      // Where the ray through the goal meets the point's height.
      const Json centre = screen_.cmd({{"op", "view"}, {"screen", {screen_goal.x, screen_goal.y}}});
      if (!centre.value("ok", false)) break;
      const glm::vec3 o = vec3_of(centre["ray"]["origin"]), dir = vec3_of(centre["ray"]["direction"]);
      if (std::abs(dir.y) < 1e-4f) break;
      const float t = (point.y - o.y) / dir.y;
      if (t <= 0) break;
      const glm::vec3 g = o + t * dir;
      d = {point.x - g.x, point.z - g.z};
    } else {
      const glm::vec2 miss = screen_goal - glm::vec2(*s0);
      if (glm::length(miss) < 40) {
        reached = true;
        break;
      }
      const auto sx = screen_of(point - glm::vec3(1, 0, 0));
      const auto sz = screen_of(point - glm::vec3(0, 0, 1));
      if (!sx || !sz) break;
      const glm::vec2 jx = glm::vec2(*sx) - glm::vec2(*s0), jz = glm::vec2(*sz) - glm::vec2(*s0);
      const float det = jx.x * jz.y - jx.y * jz.x;
      if (std::abs(det) < 1e-6f) break;
      d = {(miss.x * jz.y - miss.y * jz.x) / det, (jx.x * miss.y - jx.y * miss.x) / det};
    }
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || glm::length(d) > 1e4f) break;
    const glm::vec2 axes = glm::clamp(d / 3.0f, glm::vec2(-1), glm::vec2(1));
    if (!screen_.ok({{"op", "joystick"}, {"horizontal", axes.x}, {"vertical", axes.y}})) break;  // no joystick shown
    held = true;
    screen_.frames(1);
    const glm::vec3 rig = screen_.position(camera_rig_);
    still = glm::length(rig - last_rig) < 1e-4f ? still + 1 : 0;
    last_rig = rig;
    if (still >= 3) break;  // at the edge of the rig's range
  }
  if (held) {
    screen_.cmd({{"op", "joystick_release"}});
    screen_.frames(1);
  }
  return reached;
}

// Points on the solid collider of a laid-out object (its centre first), in
// world space as the object now stands; the layout tells the shape.
std::vector<glm::vec3> Touch::collider_points(const std::string& id) {
  std::vector<glm::vec3> out;
  const glm::vec3 at = screen_.position(id);
  glm::vec3 centre{0}, half{0.3f};
  if (const LayoutObject* o = layout_ ? layout_->find(id) : nullptr) {
    const Json& j = *o->json;
    std::vector<const Json*> shapes;
    if (j.contains("collider") && j["collider"].is_object()) shapes.push_back(&j["collider"]);
    if (j.contains("colliders") && j["colliders"].is_array())
      for (const auto& c : j["colliders"]) shapes.push_back(&c);
    for (const Json* c : shapes) {
      if (!c->is_object() || c->value("trigger", false)) continue;
      if (c->contains("center")) centre = vec3_of((*c)["center"]);
      if (c->value("shape", std::string("box")) == "sphere") half = glm::vec3(c->value("radius", 0.5f));
      else if (c->contains("size")) half = vec3_of((*c)["size"]) * 0.5f;
      break;
    }
  }
  out.push_back(at + centre);
  for (float sy : {1.f, -1.f})
    for (float sx : {1.f, -1.f})
      for (float sz : {1.f, -1.f}) out.push_back(at + centre + 0.8f * half * glm::vec3(sx, sy, sz));
  return out;
}

// Taps an object as a player would, bringing it on screen with the joystick
// first when it is not; an edge of the object will do when its middle is out
// of the camera's reach or covered.
bool Touch::tap_object(const std::string& id) {
  static const glm::vec2 goals[] = {kScreenCentre, {640, 260}, {640, 540}, {420, 400}, {860, 400}};
  for (const glm::vec2 goal : goals) {
    const Json a = screen_.cmd({{"op", "tap"}, {"object", id}});
    if (a.value("ok", false)) {
      screen_.frames(0);  // the tap stepped two frames; a step of none reads the clock
      return true;
    }
    const std::string error = a.value("error", std::string());
    last_error_ = error;
    if (error.find("off screen") == std::string::npos && error.find("hidden") == std::string::npos) return false;
    for (const glm::vec3 p : collider_points(id)) {
      const Json v = screen_.cmd({{"op", "view"}, {"point", {p.x, p.y, p.z}}});
      if (!v.value("ok", false) || !v.value("on_screen", false) || !v["hit"].is_object()) continue;
      if (v["hit"].value("id", std::string()) != id) continue;
      if (screen_.ok({{"op", "tap"}, {"screen", v["screen"]}})) {
        screen_.frames(0);
        return true;
      }
    }
    pan_towards(screen_.position(id), goal);
  }
  return false;
}

// Taps walkable ground next to `point` (the astronaut then walks there).
bool Touch::tap_ground(glm::vec3 point) {
  const glm::vec3 me = screen_.position(astronaut_);
  point.y = me.y;
  glm::vec2 towards_me = glm::vec2(me.x - point.x, me.z - point.z);
  if (glm::length(towards_me) < 1e-3f) towards_me = {0, -1};
  towards_me = glm::normalize(towards_me);
  std::vector<glm::vec3> candidates;
  for (float r : {0.7f, 1.1f, 0.3f}) {
    for (int a = 0; a < 8; ++a) {
      const float ang = static_cast<float>(a) * 0.785398f;
      const glm::vec2 dir{towards_me.x * std::cos(ang) - towards_me.y * std::sin(ang),
                          towards_me.x * std::sin(ang) + towards_me.y * std::cos(ang)};
      candidates.push_back(point + glm::vec3(dir.x * r, 0, dir.y * r));
    }
  }
  for (int attempt = 0; attempt < 3 && !give_up_(); ++attempt) {
    for (const glm::vec3 c : candidates) {
      const Json v = screen_.cmd({{"op", "view"}, {"point", {c.x, c.y, c.z}}});
      if (!v.value("ok", false) || !v.value("on_screen", false) || !v["hit"].is_object()) continue;
      if (v["hit"].value("tag", std::string()) != "Clickable") continue;
      if (glm::length(vec3_of(v["hit"]["point"]) - c) > 0.6f) continue;
      if (screen_.ok({{"op", "tap"}, {"screen", v["screen"]}})) {
        screen_.frames(0);
        return true;
      }
    }
    pan_towards(point, attempt == 0 ? kScreenCentre : glm::vec2(640, 300 + 200 * (attempt - 1)));
  }
  return false;
}

}  // namespace ob
