// The scene's navigation mesh and its obstacles, kept in step with the objects.
#include "platform/nav_system.hpp"
#include "platform/visual.hpp"

#include "platform/log.hpp"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace ob {

// A collider of another shape is passed over for the visual's size, centred on the object's
// origin; with neither there is no box.
std::optional<NavBox> NavSystem::box_of(const GameObject& o) {
  glm::vec3 center{0}, size{1};
  const ColliderDesc* c = o.solid_collider();
  if (c && c->shape == ColliderDesc::Shape::Box) {
    center = c->center;
    size = c->size;
  } else if (o.visual) {
    size = o.visual->size;
  } else {
    return std::nullopt;
  }
  const glm::vec3 scale = o.world_scale();
  const glm::quat r = o.world_rotation();
  const glm::vec3 fwd = r * glm::vec3(0, 0, 1);
  NavBox b;
  b.center = glm::vec3(o.world_matrix() * glm::vec4(center, 1.f));
  // abs keeps a mirrored object's extents positive: size 2 at scale -3 gives 3.
  b.half_extents = glm::abs(size * scale) * 0.5f;
  // Only the heading of the turned +z axis is kept, so tilt is lost: an axis along +x gives
  // atan2(1, 0), which is 90 degrees.
  b.yaw_degrees = glm::degrees(std::atan2(fwd.x, fwd.z));
  return b;
}

NavSceneInput nav_scene_input(const World& world) {
  NavSceneInput in;
  for (auto& o : world.objects()) {
    if (o->is_template() || o->destroyed()) continue;
    const bool active = o->active_self() && (!o->parent() || o->parent()->active_self());
    if (o->nav.walkable && active)
      if (auto b = NavSystem::box_of(*o)) in.ground.push_back(*b);
    if (o->nav.obstacle && active)
      if (auto b = NavSystem::box_of(*o)) {
        // Both lists must grow together, since the constructor pairs ids with objects by index.
        in.obstacles.push_back(*b);
        in.obstacle_objects.push_back(o);
      }
  }
  in.settings.cell_size = 0.4f;  // fine enough for taps, fast to build for big bases
  return in;
}

NavSystem::NavSystem(World& world) {
  const NavSceneInput in = nav_scene_input(world);
  if (in.ground.empty()) return;  // a scene without walkable ground has no mesh
  mesh_ = NavWorld::build(in.ground, in.obstacles, in.settings, &error_);
  if (!mesh_) {
    log::error("scene %s: navigation mesh: %s", world.scene_name().c_str(), error_.c_str());
    return;
  }
  const auto ids = mesh_->build_obstacles();
  for (size_t i = 0; i < in.obstacle_objects.size() && i < ids.size(); ++i)
    obstacles_[in.obstacle_objects[i]] = ids[i];
}

// The map tells whether an object already carves, so repeating a call with the same state adds or
// removes nothing twice. The box is measured on activation, and the mesh takes the change in at
// its next query or update.
void NavSystem::object_activity(GameObject& o, bool active) {
  if (!mesh_ || !o.nav.obstacle) return;
  auto it = obstacles_.find(&o);
  if (active && it == obstacles_.end()) {
    if (auto b = box_of(o))
      if (auto id = mesh_->add_obstacle(*b)) obstacles_[&o] = id;
  } else if (!active && it != obstacles_.end()) {
    mesh_->remove_obstacle(it->second);
    obstacles_.erase(it);
  }
}

// The map is keyed by address, so the entry must go before another object can take that address.
void NavSystem::object_destroyed(GameObject& o) { object_activity(o, false); }

NavSystem* nav_system(World& w) { return w.system<NavSystem>(); }

const NavWorld* nav_mesh(const World& w) {
  const NavSystem* nav = w.system<NavSystem>();
  return nav ? nav->mesh() : nullptr;
}

// The angle is measured from +z, like the yaw in box_of: (0, 0, 1) gives no turn, (1, 0, 0) a
// quarter turn.
Quat nav_facing_rotation(glm::vec3 facing) {
  return glm::angleAxis(std::atan2(facing.x, facing.z), glm::vec3(0, 1, 0));
}

}  // namespace ob
