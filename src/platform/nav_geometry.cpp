/*
 * Turns yaw-only boxes into the shapes a navigation mesh build works with. The eight corners are
 * the common base: bounds are taken over them, and triangles index them through the bit order of
 * their numbering. Axis alignment and splitting work on centre, extents and yaw instead, and
 * return boxes of the same type. Nothing is shared between calls.
 */
#include "platform/nav_geometry.hpp"

#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

namespace ob {

namespace {

// Local axis to world, rotating about +Y by the box's yaw (right-handed).
glm::vec3 rotate_yaw(glm::vec3 v, float yaw_degrees) {
  // At 90 degrees c is 0 and s is 1, so local +Z lands on world +X; this is the same sense as a
  // yaw taken from atan2(x, z).
  const float a = glm::radians(yaw_degrees);
  const float c = std::cos(a), s = std::sin(a);
  return {c * v.x + s * v.z, v.y, -s * v.x + c * v.z};
}

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

bool nav_box_is_finite(const NavBox& box) {
  return finite(box.center) && finite(box.half_extents) && std::isfinite(box.yaw_degrees);
}

std::array<glm::vec3, 8> nav_box_corners(const NavBox& box) {
  // A negative extent would swap the sides that the index bits stand for.
  const glm::vec3 h = glm::abs(box.half_extents);
  std::array<glm::vec3, 8> corners;
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 local{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
    corners[i] = box.center + rotate_yaw(local, box.yaw_degrees);
  }
  return corners;
}

NavBounds nav_box_bounds(const NavBox& box) {
  const auto corners = nav_box_corners(box);
  // Starts from a real corner, since starting from zero would stretch the bounds of a distant box
  // to the origin.
  NavBounds b{corners[0], corners[0]};
  for (const glm::vec3& c : corners) {
    b.min = glm::min(b.min, c);
    b.max = glm::max(b.max, c);
  }
  return b;
}

void nav_append_box_triangles(const NavBox& box, std::vector<float>& verts, std::vector<int>& tris) {
  // Corner loops of the six faces: -x, +x, -y, +y, -z, +z.
  static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                       {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  const auto corners = nav_box_corners(box);
  // Taken before the corners are appended, so that the new indices skip the vertices already in
  // the list.
  const int base = static_cast<int>(verts.size() / 3);
  for (const glm::vec3& c : corners) {
    verts.push_back(c.x);
    verts.push_back(c.y);
    verts.push_back(c.z);
  }
  for (const auto& face : kFaces) {
    const glm::vec3 face_center =
        (corners[face[0]] + corners[face[1]] + corners[face[2]] + corners[face[3]]) * 0.25f;
    const glm::vec3 outward = face_center - box.center;
    for (int t = 0; t < 2; ++t) {
      // Fans the loop from its first corner: positions 0, 1, 2 and then 0, 2, 3.
      int a = face[0], b = face[1 + t], c = face[2 + t];
      const glm::vec3 normal = glm::cross(corners[b] - corners[a], corners[c] - corners[a]);
      // The face loops do not share one winding, so each triangle is tested and turned outward by
      // swapping two corners.
      if (glm::dot(normal, outward) < 0) std::swap(b, c);
      tris.push_back(base + a);
      tris.push_back(base + b);
      tris.push_back(base + c);
    }
  }
}

bool nav_box_axis_aligned(const NavBox& box, NavBox& aligned) {
  constexpr float kTolerance = 1e-3f;  // degrees
  float rest = std::fmod(box.yaw_degrees, 90.f);
  // fmod keeps the sign of the yaw: -90.0005 leaves -0.0005, which becomes 89.9995 and passes as a
  // multiple of 90.
  if (rest < 0) rest += 90.f;
  if (rest > kTolerance && rest < 90.f - kTolerance) return false;
  const long quarter = std::lround(box.yaw_degrees / 90.f);
  aligned = box;
  aligned.yaw_degrees = 0;
  aligned.half_extents = glm::abs(box.half_extents);
  // An odd number of quarter turns trades x for z. The test is against 0 because -1 % 2 is -1.
  if (quarter % 2 != 0) std::swap(aligned.half_extents.x, aligned.half_extents.z);
  return true;
}

std::array<NavBox, 2> nav_split_box(const NavBox& box, float overlap) {
  const glm::vec3 h = glm::abs(box.half_extents);
  const bool along_x = h.x >= h.z;
  const float half = along_x ? h.x : h.z;
  const float o = overlap * 0.5f;
  // With half 4 and overlap 1, o is 0.5, child_half 2.25 and offset 1.75: the pieces cover -4 to
  // 0.5 and -0.5 to 4.
  const float child_half = (half + o) * 0.5f;
  const float offset = (half - o) * 0.5f;
  const glm::vec3 axis = rotate_yaw(along_x ? glm::vec3{1, 0, 0} : glm::vec3{0, 0, 1}, box.yaw_degrees);
  std::array<NavBox, 2> halves{box, box};
  for (NavBox& piece : halves) {
    piece.half_extents = h;
    (along_x ? piece.half_extents.x : piece.half_extents.z) = child_half;
  }
  halves[0].center = box.center - axis * offset;
  halves[1].center = box.center + axis * offset;
  return halves;
}

}  // namespace ob
