#pragma once
// Agents on the navigation mesh: a path, the state of one agent walking it, and the calls
// that plan and step it. Plain data in and out, and light to include: the navigation
// agent component sees this, not the mesh's own header (navigation.hpp).
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

namespace ob {

class NavWorld;  // navigation.hpp

enum class PathStatus { Complete, Partial, Invalid };

struct NavPath {
  PathStatus status = PathStatus::Invalid;
  // Straight-path corners from the start point to the end point, both on the mesh.
  // Reused between queries: clearing keeps the capacity.
  std::vector<glm::vec3> corners;
  // The requested end placed on the mesh; for a Partial path it lies beyond the last
  // corner (on ground the path cannot reach). The requested end itself when Invalid.
  glm::vec3 end{0};
};

// Per-agent state stepped by the engine's navigation agent component.
struct NavAgentState {
  glm::vec3 position{0};
  // Where the agent was last sent, placed on the mesh (for a partial path this is
  // beyond the path's last corner).
  glm::vec3 destination{0};
  bool has_path = false;  // true while walking
  NavPath path;
  size_t next_corner = 0;
  float speed = 3.5f;
  float angular_speed = 720;  // degrees per second
  float acceleration = 8;
  float stopping_distance = 0;
  glm::vec3 velocity{0};
  glm::vec3 facing{0, 0, 1};  // unit direction on xz
  uint64_t mesh_revision = 0;  // mesh revision the path was planned on
  // No-progress watch over a complete path: the least length left to walk so far,
  // how long it has not shrunk, and how many times that made the agent plan again.
  float stall_best = 0;
  float stall_time = 0;
  unsigned stall_replans = 0;
};

// Seconds without getting closer, on a complete path short of its end, after which
// an agent plans again from where it stands.
inline constexpr float kNavStallSeconds = 3;

// The path from start to end, as NavWorld::find_path finds it; returns its status.
PathStatus nav_find_path(const NavWorld& world, glm::vec3 start, glm::vec3 end, NavPath& out);
// Plans a path from the agent's position. A partial path is walked as far as the mesh
// allows: its last corner is the closest reachable point. Returns false, changing
// nothing, when the path is Invalid.
bool nav_set_destination(const NavWorld& world, NavAgentState& agent, glm::vec3 destination);
// Steps the agent along its path by dt seconds: accelerates up to speed, brakes to stop
// within stopping_distance of the final corner, turns `facing` towards the motion at
// angular_speed. Re-plans when the mesh changed since the path was planned (so an agent
// stopped at a closed gate walks on once it opens), and when the agent has got no
// closer to the end of a complete path for kNavStallSeconds (counted in
// stall_replans). Returns whether it moved on the ground; its facing is then
// agent.facing.
bool nav_step(const NavWorld& world, NavAgentState& agent, float dt);
// Places the agent on the mesh nearest to `position` and drops its path; false (nothing
// changed) when no mesh is near.
bool nav_warp(const NavWorld& world, NavAgentState& agent, glm::vec3 position);
void nav_stop(NavAgentState& agent);
// Whether stepping can still change anything: a path being walked, a complete one
// left short of its end, or a partial one that a mesh change may extend.
bool nav_wants_steps(const NavAgentState& agent);
// Length of the path still to walk (0 when standing).
float nav_remaining_distance(const NavAgentState& agent);

}  // namespace ob
