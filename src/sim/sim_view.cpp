// Driver operation "view": what the main camera shows of an object or a
// point. The autopilot looks through it the way a player looks at the screen:
// where a thing appears, whether something is in front of it, its colour.
#include "platform/camera.hpp"
#include "platform/physics_scene.hpp"
#include "sim/driver.hpp"
#include "sim/driver_ops.hpp"

#include <cmath>

namespace ob {
namespace {

bool read_vec(const Json& v, size_t n, float* out) {
  if (!v.is_array() || v.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!v[i].is_number()) return false;
    out[i] = v[i].get<float>();
    if (!std::isfinite(out[i])) return false;
  }
  return true;
}

Json hit_json(const std::optional<SceneRayHit>& hit) {
  if (!hit || !hit->object) return nullptr;
  return {{"id", hit->object->id}, {"tag", hit->object->tag}, {"point", {hit->point.x, hit->point.y, hit->point.z}}};
}

// Screen point of a world point, with what the pointer would hit there.
Json look(World& w, Camera& cam, glm::vec3 p) {
  const glm::vec3 s = cam.world_to_screen(p);
  const glm::vec2 v = cam.viewport();
  const bool on_screen = s.z > 0 && s.x >= 0 && s.y >= 0 && s.x < v.x && s.y < v.y;
  Json out = {{"on_screen", on_screen}, {"screen", {s.x, s.y}}, {"depth", s.z}, {"hit", nullptr}};
  if (on_screen)
    if (PhysicsSystem* ph = physics(w)) out["hit"] = hit_json(ph->raycast_screen(w, {s.x, s.y}, cam.far_plane));
  return out;
}

}  // namespace

namespace driver_op {

Json view(Driver& d, const Json& c) {
  World* w = d.engine().world();
  if (!w) return Driver::fail("no scene is loaded");
  Camera* cam = main_camera(*w);
  if (!cam) return Driver::fail("the scene has no main camera");
  const glm::vec2 v = cam->viewport();
  if (c.contains("screen")) {
    float s[2];
    if (!read_vec(c["screen"], 2, s)) return Driver::fail("\"screen\" must be [x, y]");
    PhysicsSystem* ph = physics(*w);
    const Ray ray = cam->screen_ray({s[0], s[1]});
    return Driver::ok({{"hit", ph ? hit_json(ph->raycast_screen(*w, {s[0], s[1]}, cam->far_plane)) : Json(nullptr)},
                       {"ray", {{"origin", {ray.origin.x, ray.origin.y, ray.origin.z}},
                                {"direction", {ray.direction.x, ray.direction.y, ray.direction.z}}}}});
  }
  if (c.contains("point")) {
    float p[3];
    if (!read_vec(c["point"], 3, p)) return Driver::fail("\"point\" must be [x, y, z]");
    return Driver::ok(look(*w, *cam, {p[0], p[1], p[2]}));
  }
  std::string error;
  GameObject* o = d.resolve_object(c, &error);
  if (!o) return Driver::fail(error);
  glm::vec3 centre = o->world_position();
  if (const ColliderDesc* col = o->solid_collider()) centre = glm::vec3(o->world_matrix() * glm::vec4(col->center, 1.f));
  Json out = o->active_in_hierarchy() ? look(*w, *cam, centre) : Json{{"on_screen", false}, {"hit", nullptr}};
  out["material"] = o->visual ? Json(o->visual->material) : Json(nullptr);
  out["camera"] = cam->object().id;
  out["viewport"] = {v.x, v.y};
  return Driver::ok(out);
}

}  // namespace driver_op
}  // namespace ob
