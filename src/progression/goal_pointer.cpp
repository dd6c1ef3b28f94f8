#include "progression/goal_pointer.hpp"

#include "platform/camera.hpp"
#include "platform/math.hpp"

#include <glm/vec2.hpp>

namespace ob {

namespace {
// Widget rects are in canvas units of a 1280 x 720 screen.
constexpr glm::vec2 kCanvas{1280, 720};
}  // namespace

GoalPointer goal_pointer(const World& world, const std::vector<glm::vec3>& places, const Rect& view, float size) {
  GoalPointer out;
  const Camera* cam = main_camera(world);
  if (!cam) return out;
  const glm::vec2 to_canvas = kCanvas / math::max(cam->viewport(), glm::vec2(1));
  const glm::vec2 lo(view.x, view.y), hi = lo + glm::vec2(view.width, view.height);
  const glm::vec2 centre = (lo + hi) * 0.5f;
  // The first place out of clear view gets the pointer.
  for (const glm::vec3& place : places) {
    const glm::vec3 s = cam->world_to_screen(place);
    glm::vec2 p = glm::vec2(s) * to_canvas;
    if (s.z <= 0) p = centre - (p - centre) * 1000.f;  // behind: the other way, far out
    if (s.z > 0 && p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y) continue;
    // Along the line from the view's middle towards the place, at the edge.
    const glm::vec2 d = p - centre;
    const glm::vec2 half = (hi - lo) * 0.5f - glm::vec2(size * 0.5f);
    const float t = math::min(half.x / math::max(math::abs(d.x), 1e-3f), half.y / math::max(math::abs(d.y), 1e-3f));
    const glm::vec2 at = centre + d * math::min(t, 1.f);
    out.rect = {at.x - size * 0.5f, at.y - size * 0.5f, size, size};
    out.sprite = math::abs(d.x) * half.y > math::abs(d.y) * half.x ? (d.x < 0 ? "pointer_left" : "pointer_right")
                                                                   : (d.y < 0 ? "pointer_up" : "pointer_down");
    out.shown = true;
    break;
  }
  return out;
}

}  // namespace ob
