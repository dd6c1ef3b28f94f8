#pragma once
// What an object looks like and the scene's surroundings: read by the scene loader and drawn by
// the app. Components rarely need these; scene.hpp only names them.
#include "platform/scene.hpp"

#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ob {

struct Model;

struct VisualDesc {
  std::string shape = "box";  // box, sphere, cylinder, capsule, plane
  glm::vec3 size{1.f};
  std::string material;       // a named material of the scene, swappable at run time
  glm::vec4 color{1.f};       // used when the material has no entry
  // A named model drawn instead of the shape, fitted into the box the shape
  // would fill; `model_data` is its geometry, read when the scene loads.
  std::string model;
  std::shared_ptr<const Model> model_data;
  bool sized = false;  // the file gave a size
};

// The scene's surroundings, drawn by the app only.
struct Environment {
  std::string sky = "none";      // none: the camera's background colour; space: stars, a planet, a nebula
  std::string terrain = "none";  // none, rust or ice: an asteroid surface under the walkable ground
  glm::vec4 planet{0.8f, 0.45f, 0.3f, 1.f};
  glm::vec4 nebula{0.35f, 0.2f, 0.55f, 1.f};
  uint32_t seed = 1;
  // Light: the sky's and the ground's ambient and the sun's colour.
  glm::vec4 ambient_sky{0.46f, 0.44f, 0.48f, 1.f};
  glm::vec4 ambient_ground{0.28f, 0.22f, 0.2f, 1.f};
  glm::vec4 sunlight{0.78f, 0.74f, 0.68f, 1.f};
  // The terrain's colours: the flat pads, the slopes, the deep falls and the
  // frozen lake (low ground among the pads filled up to one level; off when
  // `lake` is false).
  glm::vec4 pad{0.50f, 0.31f, 0.21f, 1.f};
  glm::vec4 slope{0.50f, 0.26f, 0.15f, 1.f};
  glm::vec4 deep{0.30f, 0.17f, 0.12f, 1.f};
  glm::vec4 lake_color{0.45f, 0.68f, 0.88f, 1.f};
  bool lake = false;
  float variation = 0.2f;  // how much the ground's shade varies in patches (0: none)
  std::vector<std::string> scatter;  // models strewn on the slopes, picked in turn by chance
};

// Named materials of the scene: name -> colour.
struct MaterialTable : std::unordered_map<std::string, glm::vec4> {};

}  // namespace ob
