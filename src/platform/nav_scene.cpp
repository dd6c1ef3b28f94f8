/*
 * Ties a scene object to the plain agent state that nav_step advances. Starting, sending, warping
 * and stepping first pull the object's transform and the public tuning fields into that state,
 * since either may have changed in between. Planning and walking happen in nav_agent.cpp, and the
 * resulting position and facing are written back to the object. Beside the state's own destination
 * it keeps the point where the walk really ends, and reports that one.
 */
#include "platform/nav_scene.hpp"

#include "platform/log.hpp"
#include "platform/math.hpp"

namespace ob {

void NavAgent::sync_from_object() {
  const glm::vec3 p = object().world_position();
  if (!placed_ || math::distance(p, state_.position) > 1e-4f) {
    // Moved by something else (a warp through the transform, a parent):
    // continue from where the object now is.
    state_.position = p;
    placed_ = true;
    if (state_.has_path) {
      // Aims at the stored destination, not the walk's end, so a partial path may now get further.
      // If planning fails, the old path is walked on from the new position.
      if (const NavWorld* mesh = nav_mesh(world())) nav_set_destination(*mesh, state_, state_.destination);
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
  const NavWorld* mesh = nav_mesh(world());
  if (!mesh) return false;
  if (!nav_set_destination(*mesh, state_, target)) return false;
  // Repeated orders to about the same spot keep the warning silent: a shift of 0.3 does not re-arm
  // it, one of 0.6 does.
  if (math::distance(state_.destination, stall_logged_for_) > 0.5f) stall_logged_ = false;
  stall_logged_for_ = state_.destination;
  note_walk_end();
  return true;
}

// Without a path the last value stays, so destination() still gives the walk's end after arrival.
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
  const NavWorld* mesh = nav_mesh(world());
  bool ok = true;
  if (mesh) {
    ok = nav_warp(*mesh, state_, position);
  } else {
    state_.position = position;
    nav_stop(state_);
  }
  if (ok) {
    // Writes back the point on the mesh, not the requested one, so the next sync sees no outside
    // move.
    object().set_world_position(state_.position);
    state_.destination = walk_end_ = state_.position;
  }
  return ok;
}

PathStatus NavAgent::calculate_path(glm::vec3 target, NavPath& out) const {
  const NavWorld* mesh = nav_mesh(world());
  if (!mesh) {
    out.status = PathStatus::Invalid;
    out.corners.clear();
    return out.status;
  }
  return nav_find_path(*mesh, object().world_position(), target, out);
}


void NavAgent::stop() {
  nav_stop(state_);
  state_.destination = walk_end_ = state_.position;
}

void NavAgent::move_step(float dt) {
  const NavWorld* mesh = nav_mesh(world());
  if (!mesh) return;
  sync_from_object();
  if (!nav_wants_steps(state_)) return;
  const unsigned replans = state_.stall_replans;
  const bool moved = nav_step(*mesh, state_, dt);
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
    if (math::dot(facing, facing) > 1e-8f) object().set_world_rotation(nav_facing_rotation(facing));
  }
  // Kept outside the branch above because nav_step returns false for a purely vertical move, whose
  // height must still reach the object.
  if (state_.position != object().world_position()) object().set_world_position(state_.position);
}

// Writing destination plans a path at once; when that fails, the result is dropped and the old
// path stays.
void NavAgent::reflect(Reflector<NavAgent>& r) {
  r.field("speed", &NavAgent::speed).field("angular_speed", &NavAgent::angular_speed)
      .field("acceleration", &NavAgent::acceleration).field("stopping_distance", &NavAgent::stopping_distance)
      .property<glm::vec3>(
          "destination", [](const NavAgent& a) { return a.destination(); },
          [](NavAgent& a, const glm::vec3& v) { a.set_destination(v); });
}

OB_REGISTER_COMPONENT(NavAgent)

}  // namespace ob
