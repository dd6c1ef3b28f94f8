// Agent stepping: walks a NavAgentState along its straight path on the mesh.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec2.hpp>

#include "platform/navigation.hpp"

namespace ob {

namespace {

constexpr float kArrived = 1e-3f;  // path length left that counts as there
constexpr float kNoProgress = 1e-5f;
// moveAlongSurface searches a small neighbourhood; long moves go in slices.
constexpr float kMaxSlide = 1.0f;
// Stall watch: within this of the end counts as there; a shrink of the length left
// smaller than this is no progress.
constexpr float kStallReach = 0.05f;
constexpr float kStallProgress = 0.01f;

// Plans into a scratch path and swaps it in, so a failed plan leaves the agent's path
// alone and capacities circulate instead of being reallocated.
bool plan(const NavWorld& world, NavAgentState& agent, glm::vec3 destination) {
  thread_local NavPath scratch;
  world.find_path(agent.position, destination, scratch);
  if (scratch.status == PathStatus::Invalid) return false;
  std::swap(agent.path, scratch);
  agent.destination = agent.path.end;
  agent.next_corner = 1;  // corner 0 is where the agent stands
  agent.has_path = true;
  agent.mesh_revision = world.revision();
  agent.stall_best = std::numeric_limits<float>::infinity();
  agent.stall_time = 0;
  return true;
}

float flat_distance(glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Length still to walk on a complete path; once stepping has stopped, the flat
// distance to its end (an agent that gave up short of it still has that far to go).
float left_to_walk(const NavAgentState& agent) {
  return agent.has_path ? nav_remaining_distance(agent) : flat_distance(agent.position, agent.destination);
}

// A complete path whose end the agent gets no closer to is planned again from
// where the agent stands: a step that cannot get past some spot of the mesh
// would otherwise leave it there for good with its path still complete.
void watch_stall(const NavWorld& world, NavAgentState& agent, float dt) {
  if (agent.path.status != PathStatus::Complete) return;
  const float left = left_to_walk(agent);
  if (left - agent.stopping_distance <= kStallReach) {
    agent.stall_best = left;
    agent.stall_time = 0;
    return;
  }
  if (left < agent.stall_best - kStallProgress) {
    agent.stall_best = left;
    agent.stall_time = 0;
    return;
  }
  agent.stall_time += dt;
  if (agent.stall_time < kNavStallSeconds) return;
  agent.stall_time = 0;
  if (plan(world, agent, agent.destination)) ++agent.stall_replans;
}

glm::vec3 slide(const NavWorld& world, glm::vec3 from, glm::vec3 to) {
  glm::vec3 at = from;
  for (int guard = 0; guard < 64; ++guard) {
    const glm::vec3 delta = to - at;
    const float d = glm::length(delta);
    if (d <= kNoProgress) break;
    const glm::vec3 step_to = d > kMaxSlide ? at + delta * (kMaxSlide / d) : to;
    const std::optional<glm::vec3> moved = world.move_along_surface(at, step_to);
    if (!moved) break;
    const glm::vec3 short_of = *moved - step_to;
    const bool blocked = glm::length(glm::vec2(short_of.x, short_of.z)) > kNoProgress;
    at = *moved;
    if (blocked || d <= kMaxSlide) break;
  }
  return at;
}

glm::vec3 turn_towards(glm::vec3 facing, glm::vec3 desired, float max_degrees) {
  const float current = std::atan2(facing.x, facing.z);
  const float wanted = std::atan2(desired.x, desired.z);
  float delta = std::remainder(wanted - current, 2 * glm::pi<float>());
  const float limit = glm::radians(std::max(0.f, max_degrees));
  delta = std::clamp(delta, -limit, limit);
  const float angle = current + delta;
  return {std::sin(angle), 0, std::cos(angle)};
}

}  // namespace

bool nav_wants_steps(const NavAgentState& agent) {
  if (agent.has_path || agent.path.status == PathStatus::Partial) return true;
  return agent.path.status == PathStatus::Complete &&
         left_to_walk(agent) - agent.stopping_distance > kStallReach;
}

PathStatus nav_find_path(const NavWorld& world, glm::vec3 start, glm::vec3 end, NavPath& out) {
  world.find_path(start, end, out);
  return out.status;
}

bool nav_set_destination(const NavWorld& world, NavAgentState& agent, glm::vec3 destination) {
  return plan(world, agent, destination);
}

float nav_remaining_distance(const NavAgentState& agent) {
  const auto& corners = agent.path.corners;
  if (!agent.has_path || agent.next_corner >= corners.size()) return 0;
  float d = glm::distance(agent.position, corners[agent.next_corner]);
  for (size_t i = agent.next_corner + 1; i < corners.size(); ++i) d += glm::distance(corners[i - 1], corners[i]);
  return d;
}

void nav_stop(NavAgentState& agent) {
  agent.has_path = false;
  agent.path.status = PathStatus::Invalid;
  agent.path.corners.clear();
  agent.next_corner = 0;
  agent.velocity = glm::vec3{0};
  agent.destination = agent.position;
}

bool nav_warp(const NavWorld& world, NavAgentState& agent, glm::vec3 position) {
  const std::optional<glm::vec3> on_mesh = world.nearest_point(position);
  if (!on_mesh) return false;
  agent.position = *on_mesh;
  nav_stop(agent);
  agent.mesh_revision = world.revision();
  return true;
}

bool nav_step(const NavWorld& world, NavAgentState& agent, float dt) {
  if (!(dt > 0) || !std::isfinite(dt)) return false;

  // The mesh changed under the path (a gate opened or closed): plan again. A partial
  // path is re-planned even after the agent stopped at its end.
  if (world.revision() != agent.mesh_revision) {
    const bool wants_on = agent.has_path || agent.path.status == PathStatus::Partial;
    agent.mesh_revision = world.revision();
    if (wants_on && !plan(world, agent, agent.destination)) nav_stop(agent);
  }
  watch_stall(world, agent, dt);
  if (!agent.has_path) {
    agent.velocity = glm::vec3{0};
    return false;
  }

  const float left = nav_remaining_distance(agent) - agent.stopping_distance;
  if (left <= kArrived) {
    agent.has_path = false;
    agent.velocity = glm::vec3{0};
    return false;
  }

  // Accelerate towards speed, but never faster than lets the agent brake to a stop
  // in what is left of the path.
  float speed = std::max(0.f, agent.speed);
  float current = speed;
  if (agent.acceleration > 0) {
    speed = std::min(speed, std::sqrt(2 * agent.acceleration * left));
    current = std::min(speed, glm::length(agent.velocity) + agent.acceleration * dt);
  }
  float budget = std::min(current * dt, left);

  const glm::vec3 start = agent.position;
  const auto& corners = agent.path.corners;
  while (budget > kNoProgress && agent.next_corner < corners.size()) {
    const glm::vec3 corner = corners[agent.next_corner];
    const float d = glm::distance(agent.position, corner);
    const bool reaches = d <= budget;
    const glm::vec3 target = reaches ? corner : agent.position + (corner - agent.position) * (budget / d);
    const glm::vec3 moved = slide(world, agent.position, target);
    const float progress = glm::distance(agent.position, moved);
    agent.position = moved;
    if (reaches || progress <= kNoProgress) {
      // A corner that cannot be reached in a straight line is passed over.
      ++agent.next_corner;
      budget -= reaches ? d : 0;
    } else {
      budget = 0;
    }
  }

  agent.velocity = (agent.position - start) / dt;
  if (agent.next_corner >= corners.size() || nav_remaining_distance(agent) - agent.stopping_distance <= kArrived) {
    agent.has_path = false;
    agent.velocity = glm::vec3{0};
  }

  glm::vec3 flat = agent.position - start;
  flat.y = 0;
  if (glm::length(flat) <= kNoProgress) return false;
  agent.facing = turn_towards(agent.facing, glm::normalize(flat), agent.angular_speed * dt);
  return true;
}

}  // namespace ob
