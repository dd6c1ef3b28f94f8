// Driver operations that act as the player's pointer and joystick.
#include "platform/camera.hpp"
#include "platform/input.hpp"
#include "platform/physics_scene.hpp"
#include "platform/ui.hpp"
#include "sim/driver.hpp"
#include "sim/driver_ops.hpp"

#include <cmath>

namespace ob {
namespace {

// Accepts an array of exactly two numbers. The finite test comes after narrowing to float, since a
// large double such as 1e300 does not fit one. `out` may already be overwritten when this returns
// false, so callers use it only after true.
bool read_point(const Json& v, glm::vec2& out) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
  out = {v[0].get<float>(), v[1].get<float>()};
  return std::isfinite(out.x) && std::isfinite(out.y);
}

// Presses and releases "Fire1" over two frames with the pointer at `screen`.
void tap_at(Driver& d, glm::vec2 screen) {
  InputState& in = d.engine().input();
  in.pointer = screen;
  in.pointer_in_world = true;
  // One frame has to run with the button held and another with it up; without the step between,
  // both writes would land before a frame could see the press.
  in.fire1_held = true;
  d.step(1);
  in.fire1_held = false;
  d.step(1);
}

// The screen point where the main camera sees the object's collider, if it is
// on screen and nothing else is in front of it.
std::optional<glm::vec2> visible_point(World& w, GameObject& o, std::string* error) {
  // Each failure writes its reason to `error`, which must not be null, and returns no point.
  Camera* cam = main_camera(w);
  if (!cam) {
    *error = "the scene has no main camera";
    return std::nullopt;
  }
  const ColliderDesc* c = o.solid_collider();
  if (!c || !o.active_in_hierarchy()) {
    *error = "\"" + o.id + "\" has no active collider to tap";
    return std::nullopt;
  }
  // The collider's centre is in the object's own space; w = 1 makes the matrix apply its
  // translation as well as rotation and scale.
  const glm::vec3 centre = glm::vec3(o.world_matrix() * glm::vec4(c->center, 1.f));
  const glm::vec3 s = cam->world_to_screen(centre);
  const glm::vec2 v = cam->viewport();
  // A depth of 0 or less lies behind the camera. The far edges are excluded: on a viewport 1280
  // wide, x = 1279.5 passes and x = 1280 is off screen.
  if (s.z <= 0 || s.x < 0 || s.y < 0 || s.x >= v.x || s.y >= v.y) {
    *error = "\"" + o.id + "\" is off screen";
    return std::nullopt;
  }
  PhysicsSystem* p = physics(w);
  // The first thing the ray meets must be this very object. A ray that meets nothing, or a world
  // without physics, also fails, with "nothing" in the message.
  auto hit = p ? p->raycast_screen(w, {s.x, s.y}, cam->far_plane) : std::nullopt;
  if (!hit || hit->object != &o) {
    *error = "\"" + o.id + "\" is hidden behind " + (hit ? "\"" + hit->object->id + "\"" : std::string("nothing"));
    return std::nullopt;
  }
  return glm::vec2(s.x, s.y);
}

// Gives the first shown joystick in object order, or null.
Joystick* find_joystick(World& w) {
  for (auto& o : w.objects())
    if (!o->destroyed() && o->active_in_hierarchy())
      if (auto* j = o->get<Joystick>()) return j;
  return nullptr;
}

}  // namespace

namespace driver_op {

// A "screen" point wins over an object key and is tapped as given, without the visibility test an
// object goes through.
Json tap(Driver& d, const Json& c) {
  World* w = d.engine().world();
  if (!w) return Driver::fail("no scene is loaded");
  glm::vec2 screen;
  if (c.contains("screen")) {
    if (!read_point(c["screen"], screen)) return Driver::fail("\"screen\" must be [x, y]");
  } else {
    std::string error;
    GameObject* o = d.resolve_object(c, &error);
    if (!o) return Driver::fail(error);
    auto p = visible_point(*w, *o, &error);
    if (!p) return Driver::fail(error);
    screen = *p;
  }
  tap_at(d, screen);
  return Driver::ok({{"screen", {screen.x, screen.y}}});
}

// Moves the pointer without stepping, so the game sees it when a later command runs a frame. It
// needs no loaded scene.
Json pointer(Driver& d, const Json& c) {
  glm::vec2 screen;
  if (!c.contains("screen") || !read_point(c["screen"], screen)) return Driver::fail("\"screen\" must be [x, y]");
  d.engine().input().pointer = screen;
  d.engine().input().pointer_in_world = true;
  return Driver::ok();
}

Json joystick(Driver& d, const Json& c) {
  World* w = d.engine().world();
  if (!w) return Driver::fail("no scene is loaded");
  if (!c.contains("horizontal") || !c["horizontal"].is_number() || !c.contains("vertical") ||
      !c["vertical"].is_number())
    return Driver::fail("\"horizontal\" and \"vertical\" must be numbers");
  Joystick* j = find_joystick(*w);
  if (!j) return Driver::fail("no joystick is shown");
  // The answer reads the joystick's own fields after the press instead of echoing the command.
  j->press(c["horizontal"].get<float>(), c["vertical"].get<float>());
  return Driver::ok({{"horizontal", j->horizontal}, {"vertical", j->vertical}});
}

Json joystick_release(Driver& d, const Json&) {
  World* w = d.engine().world();
  if (!w) return Driver::fail("no scene is loaded");
  Joystick* j = find_joystick(*w);
  if (!j) return Driver::fail("no joystick is shown");
  j->release();
  return Driver::ok();
}

Json position(Driver& d, const Json& c) {
  std::string error;
  GameObject* o = d.resolve_object(c, &error);
  if (!o) return Driver::fail(error);
  const glm::vec3 p = o->world_position();
  return Driver::ok({{"position", {p.x, p.y, p.z}}});
}

}  // namespace driver_op
}  // namespace ob
