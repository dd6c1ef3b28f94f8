#pragma once
// The unit meshes the 3D view is built from, as plain vertex data.
#include "app/draw_items.hpp"

#include <cstdint>
#include <vector>

namespace ob {

struct MeshData {
  std::vector<float> vertices;  // x y z nx ny nz per vertex
  std::vector<uint32_t> indices;
  size_t vertex_count() const { return vertices.size() / 6; }
};

// Box, sphere and cylinder span [-0.5, 0.5] on every axis; the plane is the
// square [-0.5, 0.5] on x and z at y = 0, seen from above and below. Every
// triangle is wound so that (b - a) x (c - a) points out of the shape.
MeshData unit_mesh(UnitMesh m);

}  // namespace ob
