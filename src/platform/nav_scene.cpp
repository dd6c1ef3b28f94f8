#include "platform/nav_scene.hpp"
#include "platform/visual.hpp"

#include "platform/log.hpp"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace ob {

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
  b.half_extents = glm::abs(size * scale) * 0.5f;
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

void NavSystem::object_destroyed(GameObject& o) { object_activity(o, false); }

NavSystem* nav_system(World& w) { return w.system<NavSystem>(); }

// ---- NavAgent ---------------------------------------------------------------------------

void NavAgent::sync_from_object() {
  const glm::vec3 p = object().world_position();
  if (!placed_ || glm::distance(p, state_.position) > 1e-4f) {
    // Moved by something else (a warp through the transform, a parent):
    // continue from where the object now is.
    state_.position = p;
    placed_ = true;
    if (state_.has_path) {
      if (NavSystem* nav = nav_system(world()); nav && nav->mesh())
        nav_set_destination(*nav->mesh(), state_, state_.destination);
    }
  }
  state_.speed = speed;
  state_.angular_speed = angular_speed;
  state_.acceleration = acceleration;
  state_.stopping_distance = stopping_distance;
}

void NavAgent::start() {
  sync_from_object();
  if (!state_.has_path) state_.destination = walk_end_ = state_.position;
}

bool NavAgent::set_destination(glm::vec3 target) {
  sync_from_object();
  NavSystem* nav = nav_system(world());
  if (!nav || !nav->mesh()) return false;
  if (!nav_set_destination(*nav->mesh(), state_, target)) return false;
  if (glm::distance(state_.destination, stall_logged_for_) > 0.5f) stall_logged_ = false;
  stall_logged_for_ = state_.destination;
  note_walk_end();
  return true;
}

void NavAgent::note_walk_end() {
  if (state_.has_path && state_.path.status == PathStatus::Partial && !state_.path.corners.empty())
    walk_end_ = state_.path.corners.back();
  else if (state_.has_path)
    walk_end_ = state_.destination;
}

glm::vec3 NavAgent::destination() const {
  if (!placed_) return object().world_position();
  return walk_end_;
}

bool NavAgent::warp(glm::vec3 position) {
  sync_from_object();
  NavSystem* nav = nav_system(world());
  bool ok = true;
  if (nav && nav->mesh()) {
    ok = nav_warp(*nav->mesh(), state_, position);
  } else {
    state_.position = position;
    nav_stop(state_);
  }
  if (ok) {
    object().set_world_position(state_.position);
    state_.destination = walk_end_ = state_.position;
  }
  return ok;
}

PathStatus NavAgent::calculate_path(glm::vec3 target, NavPath& out) const {
  const NavSystem* nav = const_cast<World&>(world()).system<NavSystem>();
  if (!nav || !nav->mesh()) {
    out.status = PathStatus::Invalid;
    out.corners.clear();
    return out.status;
  }
  nav->mesh()->find_path(object().world_position(), target, out);
  return out.status;
}


void NavAgent::stop() {
  nav_stop(state_);
  state_.destination = walk_end_ = state_.position;
}

void NavAgent::move_step(float dt) {
  NavSystem* nav = nav_system(world());
  if (!nav || !nav->mesh()) return;
  sync_from_object();
  if (!nav_wants_steps(state_)) return;
  const unsigned replans = state_.stall_replans;
  const bool moved = nav_advance(*nav->mesh(), state_, dt).has_value();
  note_walk_end();  // a mesh change or a stall may have re-planned the path
  if (state_.stall_replans != replans && !stall_logged_) {
    // Once per destination: an agent stuck for good would log every few seconds.
    stall_logged_ = true;
    const glm::vec3 p = state_.position, d = state_.destination;
    log::warn("scene %s: \"%s\" got no closer to (%.1f, %.1f, %.1f) for %.0f s at (%.1f, %.1f, %.1f); "
              "planning its path again",
              world().scene_name().c_str(), object().id.c_str(), d.x, d.y, d.z, double(kNavStallSeconds), p.x, p.y,
              p.z);
  }
  if (moved) {
    const glm::vec3 facing = state_.facing;
    if (glm::dot(facing, facing) > 1e-8f)
      object().set_world_rotation(glm::angleAxis(std::atan2(facing.x, facing.z), glm::vec3(0, 1, 0)));
  }
  if (state_.position != object().world_position()) object().set_world_position(state_.position);
}

void NavAgent::reflect(Reflector<NavAgent>& r) {
  r.field("speed", &NavAgent::speed).field("angular_speed", &NavAgent::angular_speed)
      .field("acceleration", &NavAgent::acceleration).field("stopping_distance", &NavAgent::stopping_distance)
      .property<glm::vec3>(
          "destination", [](const NavAgent& a) { return a.destination(); },
          [](NavAgent& a, const glm::vec3& v) { a.set_destination(v); });
}

OB_REGISTER_COMPONENT(NavAgent)

}  // namespace ob
