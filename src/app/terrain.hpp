#pragma once
// The asteroid surface under a level: flat where the walkable ground is (the
// navigation mesh still comes from those objects), a cratered rim around it
// and slopes that fall away to space, in the colours of the scene's
// environment. Plain geometry, built once per scene, with the environment's
// rocks strewn on the slopes.
#include "platform/model.hpp"
#include "platform/scene.hpp"
#include "platform/visual.hpp"

#include <memory>
#include <vector>

namespace ob {

struct FlatArea {
  glm::vec2 lo, hi;  // x, z
  float top = 0;
};

struct Scatter {
  std::string model;  // one of the environment's scatter models
  glm::vec3 position{0.f};
  float yaw = 0, scale = 1;
};

struct TerrainMesh {
  std::shared_ptr<const Model> model;  // null when the scene has no terrain
  std::vector<Scatter> scatter;
};

// The walkable objects that carry no visual of their own: the terrain is their look.
std::vector<FlatArea> flat_areas(const World& w);

// Terrain height at (x, z) over `areas` (exactly the area's top inside one).
float terrain_height(const std::vector<FlatArea>& areas, const Environment& env, glm::vec2 p);

TerrainMesh build_terrain(const World& w);

}  // namespace ob
