#pragma once
// Box helpers of the navigation mesh build: box triangles for Recast and the split of
// obstacle boxes into pieces small enough for the tile cache.
#include <array>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/navigation.hpp"

namespace ob {

struct NavBounds {
  glm::vec3 min{0};
  glm::vec3 max{0};
};

bool nav_box_is_finite(const NavBox& box);
// The 8 corners; bit 0 of the index picks +x, bit 1 +y, bit 2 +z (local axes).
std::array<glm::vec3, 8> nav_box_corners(const NavBox& box);
NavBounds nav_box_bounds(const NavBox& box);
// Appends the box's 12 triangles, wound so that Recast's normal (cross(b - a, c - a))
// points out of the box: the top faces up and is walkable, the rest is not.
void nav_append_box_triangles(const NavBox& box, std::vector<float>& verts, std::vector<int>& tris);

// True when the yaw is a multiple of 90 degrees, so the box is an axis-aligned box
// with possibly swapped extents (returned in `aligned`).
bool nav_box_axis_aligned(const NavBox& box, NavBox& aligned);
// Splits a box in two along its longer horizontal local axis. The halves overlap by
// `overlap` so that no cell centre on the seam is missed by both.
std::array<NavBox, 2> nav_split_box(const NavBox& box, float overlap);

}  // namespace ob
