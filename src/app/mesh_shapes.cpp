/*
 * Generates unit-sized meshes centred on the origin: a box, a sphere, a cylinder and a flat
 * square. Each shape function feeds vertices with normals to a Builder and joins them by index,
 * and unit_mesh() picks the function. The Builder settles the winding from the normals, so the
 * shape code may list corners in either direction, but the normals have to be right before a
 * triangle is added.
 */
#include "app/mesh_shapes.hpp"

#include <glm/gtc/constants.hpp>

namespace ob {

namespace {

class Builder {
 public:
  // Appends six floats, position then normal, and returns the new vertex's index. pos() and
  // normal() rely on this layout.
  uint32_t vertex(glm::vec3 p, glm::vec3 n) {
    const float v[6] = {p.x, p.y, p.z, n.x, n.y, n.z};
    data.vertices.insert(data.vertices.end(), v, v + 6);
    return static_cast<uint32_t>(data.vertex_count() - 1);
  }
  // Winds the triangle outward (along its vertices' normals); drops slivers.
  void triangle(uint32_t a, uint32_t b, uint32_t c) {
    const glm::vec3 pa = pos(a), pb = pos(b), pc = pos(c);
    const glm::vec3 face = glm::cross(pb - pa, pc - pa);
    // The cross product's squared length is four times the squared area, so this drops triangles
    // that have collapsed to a line or point.
    if (glm::dot(face, face) < 1e-14f) return;
    if (glm::dot(face, normal(a) + normal(b) + normal(c)) < 0) std::swap(b, c);
    data.indices.insert(data.indices.end(), {a, b, c});
  }
  // Corners must go round the edge in order, since the split runs along the diagonal from a to c.
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    triangle(a, b, c);
    triangle(a, c, d);
  }
  MeshData data;

 private:
  glm::vec3 pos(uint32_t i) const { return {data.vertices[6 * i], data.vertices[6 * i + 1], data.vertices[6 * i + 2]}; }
  glm::vec3 normal(uint32_t i) const {
    return {data.vertices[6 * i + 3], data.vertices[6 * i + 4], data.vertices[6 * i + 5]};
  }
};

// The corners are not shared with neighbouring faces: each face needs its own normal for hard
// edges.
void flat_square(Builder& b, glm::vec3 n, glm::vec3 u, glm::vec3 v, glm::vec3 center) {
  const uint32_t i0 = b.vertex(center - 0.5f * u - 0.5f * v, n);
  const uint32_t i1 = b.vertex(center + 0.5f * u - 0.5f * v, n);
  const uint32_t i2 = b.vertex(center + 0.5f * u + 0.5f * v, n);
  const uint32_t i3 = b.vertex(center - 0.5f * u + 0.5f * v, n);
  b.quad(i0, i1, i2, i3);
}

MeshData box() {
  Builder b;
  const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int a = 0; a < 3; ++a)
    for (float s : {1.f, -1.f}) {
      const glm::vec3 n = s * axes[a];
      // For a = 0 and s = 1 the normal is +x, the square spans y and z, and its centre is (0.5, 0,
      // 0).
      flat_square(b, n, axes[(a + 1) % 3], axes[(a + 2) % 3], 0.5f * n);
    }
  return b.data;
}

MeshData sphere() {
  Builder b;
  constexpr int rings = 16, segments = 24;
  for (int i = 0; i <= rings; ++i) {
    const float phi = glm::pi<float>() * static_cast<float>(i) / rings;
    // The last column repeats the first one's positions, so the faces close the circle without
    // wrapping the index: 17 rows of 25 vertices.
    for (int j = 0; j <= segments; ++j) {
      const float theta = glm::two_pi<float>() * static_cast<float>(j) / segments;
      const glm::vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
      b.vertex(0.5f * n, n);
    }
  }
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const uint32_t a = i * (segments + 1) + j, c = a + segments + 1;
      // At the poles a whole row shares one point, so one triangle of each quad there collapses
      // and triangle() discards it.
      b.quad(a, a + 1, c + 1, c);
    }
  return b.data;
}

MeshData cylinder() {
  Builder b;
  constexpr int segments = 24;
  std::vector<uint32_t> top, bottom;
  for (int j = 0; j <= segments; ++j) {
    const float theta = glm::two_pi<float>() * static_cast<float>(j) / segments;
    const glm::vec3 n(std::cos(theta), 0, std::sin(theta));
    top.push_back(b.vertex(0.5f * n + glm::vec3(0, 0.5f, 0), n));
    bottom.push_back(b.vertex(0.5f * n - glm::vec3(0, 0.5f, 0), n));
  }
  for (int j = 0; j < segments; ++j) b.quad(bottom[j], bottom[j + 1], top[j + 1], top[j]);
  for (float s : {1.f, -1.f}) {
    const glm::vec3 n(0, s, 0);
    // The caps get their own vertices because those of the side have normals pointing outward, not
    // up or down.
    const uint32_t center = b.vertex(0.5f * n, n);
    std::vector<uint32_t> rim;
    for (int j = 0; j <= segments; ++j) {
      const float theta = glm::two_pi<float>() * static_cast<float>(j) / segments;
      rim.push_back(b.vertex(glm::vec3(0.5f * std::cos(theta), 0.5f * s, 0.5f * std::sin(theta)), n));
    }
    for (int j = 0; j < segments; ++j) b.triangle(center, rim[j], rim[j + 1]);
  }
  return b.data;
}

MeshData plane() {
  Builder b;
  flat_square(b, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0});
  // A second square with the opposite normal gives the plane a face on its underside as well.
  flat_square(b, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0});
  return b.data;
}

}  // namespace

MeshData unit_mesh(UnitMesh m) {
  switch (m) {
    case UnitMesh::Box: return box();
    case UnitMesh::Sphere: return sphere();
    case UnitMesh::Cylinder: return cylinder();
    case UnitMesh::Plane: return plane();
  }
  // Reached only by a value outside the cases above, which gets a box rather than an empty mesh.
  return box();
}

}  // namespace ob
