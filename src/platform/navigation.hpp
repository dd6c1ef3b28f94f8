#pragma once
// Navigation: a tiled navigation mesh built from the level's walkable ground boxes
// (Recast), path queries (Detour) and obstacles that can be carved and removed while
// the level runs (DetourTileCache), plus the per-frame stepping of an agent along a
// path (nav_agent.hpp). Plain data in, plain data out: the scene layer maps objects
// and components onto these calls. Everything is deterministic: the same boxes and
// the same calls give the same mesh, the same paths and the same agent positions.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/nav_agent.hpp"

namespace ob {

// World-space box, rotated about Y only (right-handed, as glm::rotate about +Y).
struct NavBox {
  glm::vec3 center{0};
  glm::vec3 half_extents{0.5f};
  float yaw_degrees = 0;
};

struct NavBuildSettings {
  float cell_size = 0.3f;    // horizontal voxel size
  float cell_height = 0.2f;  // vertical voxel size
  float agent_radius = 0.5f;
  float agent_height = 2.0f;
  float agent_max_climb = 0.5f;
  float agent_max_slope = 45.f;  // degrees
  int tile_size = 48;            // cells per tile side
};

class NavWorld {
 public:
  using ObstacleId = uint32_t;  // 0 is never a valid id
  static constexpr ObstacleId kNoObstacle = 0;

  // Builds the mesh from the walkable ground boxes: every face of every box is solid
  // geometry, and a box is walkable where its top is. `obstacles` are carved from the
  // start; their ids, in input order, are in build_obstacles() and they can be removed
  // like any other. Returns nullptr with a message in *error (when given) for bad
  // settings, bad boxes, no walkable ground or a level too large for the mesh.
  static std::unique_ptr<NavWorld> build(std::span<const NavBox> walkable,
                                         std::span<const NavBox> obstacles,
                                         const NavBuildSettings& settings, std::string* error);
  ~NavWorld();
  NavWorld(const NavWorld&) = delete;
  NavWorld& operator=(const NavWorld&) = delete;

  const NavBuildSettings& settings() const;
  std::span<const ObstacleId> build_obstacles() const;

  // Carves a box out of the mesh, widened by the agent radius so agents keep clear of
  // it and reaching down by the agent height (nothing walks under it). Returns 0 when
  // the box is not finite or the obstacle capacity is spent. Takes effect on update().
  ObstacleId add_obstacle(const NavBox& box);
  // False for an unknown or already removed id. Takes effect on update().
  bool remove_obstacle(ObstacleId id);
  size_t obstacle_count() const;

  // Applies pending obstacle changes. Call once per frame; queries call it too, so a
  // query right after add/remove already sees the change.
  void update();
  bool has_pending_changes() const;
  // Counts applied mesh changes; agents re-plan when it moves.
  uint64_t revision() const;

  // Complete when the path reaches the mesh polygon at the end point, Partial when it
  // ends short of it (the last corner is the closest reachable point), Invalid when
  // the start or the end is not within path_extents() of the mesh (corners empty).
  void find_path(glm::vec3 start, glm::vec3 end, NavPath& out) const;
  // Half size of the box in which start and end points are placed on the mesh:
  // a little more than the agent radius (ground is eroded by it) and the agent height.
  glm::vec3 path_extents() const;

  // Nearest point on the mesh within the search half extents, or nullopt.
  std::optional<glm::vec3> nearest_point(glm::vec3 p, glm::vec3 extents = {2, 4, 2}) const;
  // Slides from `from` (placed on the mesh within path_extents()) towards `to` along the
  // mesh surface, stopping at its boundary; the result lies on the mesh. Meant for
  // short moves (an agent's step). nullopt when `from` is off the mesh.
  std::optional<glm::vec3> move_along_surface(glm::vec3 from, glm::vec3 to) const;

 private:
  struct Impl;
  explicit NavWorld(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// nav_step, with the facing it left the agent with when it moved.
inline std::optional<glm::vec3> nav_advance(const NavWorld& world, NavAgentState& agent, float dt) {
  if (!nav_step(world, agent, dt)) return std::nullopt;
  return agent.facing;
}

}  // namespace ob
