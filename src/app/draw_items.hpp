#pragma once
// What the 3D view shows, taken from the world every frame: one item per unit
// mesh to draw. Nothing is cached, so a moved object or a swapped material
// shows in the very next frame.
//
// Shapes: sizes are full extents (a sphere's size is its diameter) times the
// object's world scale. Boxes, spheres and planes are centred on the object;
// cylinders and capsules stand on it, as characters and buildings are placed
// by their feet.
#include "platform/scene.hpp"

#include <vector>

namespace ob {

enum class UnitMesh { Box, Sphere, Cylinder, Plane };

struct DrawItem {
  UnitMesh mesh = UnitMesh::Box;
  glm::mat4 model{1.f};  // unit mesh -> world
  glm::vec4 color{1.f};
};

struct DrawBounds {
  glm::vec3 center{0.f};
  float radius = 0;  // 0: nothing to draw
};

// The scene's named material, else the visual's own colour.
glm::vec4 visual_color(const World& w, const VisualDesc& v);

// Every active object's visual, in scene order. Clears `out` first.
void collect_draw_items(const World& w, std::vector<DrawItem>& out);

// A sphere around every item (for fitting the sun's shadow map).
DrawBounds draw_bounds(const std::vector<DrawItem>& items);

// World-space centre of an object's visual (tests and labels aim at it).
glm::vec3 visual_center(const GameObject& o);

}  // namespace ob
