#include "app/draw_items.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

namespace ob {

namespace {

bool stands_on_origin(const std::string& shape) { return shape == "cylinder" || shape == "capsule"; }

glm::mat4 placed(glm::vec3 position, glm::quat rotation, glm::vec3 offset, glm::vec3 extent) {
  return glm::translate(glm::mat4(1.f), position) * glm::mat4_cast(rotation) *
         glm::translate(glm::mat4(1.f), offset) * glm::scale(glm::mat4(1.f), extent);
}

}  // namespace

glm::vec4 visual_color(const World& w, const VisualDesc& v) {
  if (!v.material.empty())
    if (auto it = w.materials.find(v.material); it != w.materials.end()) return it->second;
  return v.color;
}

glm::vec3 visual_center(const GameObject& o) {
  if (!o.visual || !stands_on_origin(o.visual->shape)) return o.world_position();
  const float height = o.visual->size.y * o.world_scale().y;
  return o.world_position() + o.world_rotation() * glm::vec3(0, height * 0.5f, 0);
}

void collect_draw_items(const World& w, std::vector<DrawItem>& out) {
  out.clear();
  for (const auto& obj : w.objects()) {
    const GameObject& o = *obj;
    if (o.destroyed() || !o.active_in_hierarchy() || !o.visual) continue;
    const VisualDesc& v = *o.visual;
    const glm::vec3 e = glm::abs(v.size * o.world_scale());
    // Nothing to see in a shape with no extent; only a plane is flat by nature.
    if (e.x <= 0 || e.z <= 0 || (e.y <= 0 && v.shape != "plane")) continue;
    const glm::vec3 p = o.world_position();
    const glm::quat r = o.world_rotation();
    const glm::vec4 color = visual_color(w, v);
    if (v.shape == "sphere") {
      out.push_back({UnitMesh::Sphere, placed(p, r, {0, 0, 0}, e), color});
    } else if (v.shape == "cylinder") {
      out.push_back({UnitMesh::Cylinder, placed(p, r, {0, e.y * 0.5f, 0}, e), color});
    } else if (v.shape == "capsule") {
      // Two half-sphere caps and the cylinder between them; the caps keep
      // their roundness however tall the capsule is.
      const float cap = std::min(std::min(e.x, e.z) * 0.5f, e.y * 0.5f);
      const float body = e.y - 2 * cap;
      const glm::vec3 cap_size(e.x, 2 * cap, e.z);
      out.push_back({UnitMesh::Sphere, placed(p, r, {0, cap, 0}, cap_size), color});
      if (body > 1e-4f) out.push_back({UnitMesh::Cylinder, placed(p, r, {0, e.y * 0.5f, 0}, {e.x, body, e.z}), color});
      out.push_back({UnitMesh::Sphere, placed(p, r, {0, e.y - cap, 0}, cap_size), color});
    } else if (v.shape == "plane") {
      out.push_back({UnitMesh::Plane, placed(p, r, {0, 0, 0}, {e.x, 1, e.z}), color});
    } else {
      out.push_back({UnitMesh::Box, placed(p, r, {0, 0, 0}, e), color});
    }
  }
}

DrawBounds draw_bounds(const std::vector<DrawItem>& items) {
  if (items.empty()) return {};
  glm::vec3 lo(1e30f), hi(-1e30f);
  for (const auto& it : items) {
    // Corners of the unit cube bound every unit mesh.
    for (int i = 0; i < 8; ++i) {
      const glm::vec3 c((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
      const glm::vec3 wp = glm::vec3(it.model * glm::vec4(c, 1.f));
      lo = glm::min(lo, wp);
      hi = glm::max(hi, wp);
    }
  }
  return {(lo + hi) * 0.5f, std::max(0.5f * glm::length(hi - lo), 0.01f)};
}

}  // namespace ob
