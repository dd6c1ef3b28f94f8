#include "app/shadow_reach.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ob {

namespace {

// How far a lookup reaches past the point it shades, across the sun's view:
// the push along the normal (up to two and a half texels of the still map)
// and the bilinear compare's texel, with room to spare for the largest window.
constexpr float kLookupReach = 0.5f;
// The grid's cells stay at most this many on a side (wider cells beyond).
constexpr int kMaxCells = 1024;
constexpr float kNone = std::numeric_limits<float>::infinity();

}  // namespace

ShadowReach::Flat ShadowReach::flatten(const glm::vec3 (&corner)[3]) const {
  Flat f;
  f.lo = glm::vec2(kNone);
  f.hi = glm::vec2(-kNone);
  f.near = kNone;
  f.far = -kNone;
  for (int i = 0; i < 3; ++i) {
    f.p[i] = along(corner[i]);
    f.lo = glm::min(f.lo, glm::vec2(f.p[i]));
    f.hi = glm::max(f.hi, glm::vec2(f.p[i]));
    f.near = std::min(f.near, f.p[i].z);
    f.far = std::max(f.far, f.p[i].z);
  }
  const glm::vec3 n = glm::cross(f.p[1] - f.p[0], f.p[2] - f.p[0]);
  const float length = glm::length(n);
  f.edge_on = !(std::abs(n.z) > 1e-4f * length && length > 0.f);
  if (!f.edge_on) {
    const float a = -n.x / n.z, b = -n.y / n.z;
    f.plane = {a, b, f.p[0].z - a * f.p[0].x - b * f.p[0].y};
  }
  return f;
}

void ShadowReach::aim(glm::vec3 sun) {
  sun_ = glm::normalize(sun);
  const glm::vec3 up = std::abs(sun_.y) < 0.99f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
  u_ = glm::normalize(glm::cross(up, sun_));
  v_ = glm::cross(sun_, u_);
  receivers_.clear();
  ground_.clear();
  nx_ = ny_ = 0;
}

void ShadowReach::build(const std::vector<Triangle>& triangles, glm::vec3 sun) {
  aim(sun);
  receivers_.reserve(triangles.size());
  glm::vec2 lo(kNone), hi(-kNone);
  for (const Triangle& t : triangles) {
    Receiver r;
    r.flat = flatten(t.corner);
    bool away = true;
    // As the shaders light it: no sun at a corner whose normal turns from it.
    for (const glm::vec3& n : t.normal) away = away && glm::dot(n, -sun_) <= 0.f;
    r.own = away ? SunReach::Away : t.rock ? SunReach::Shadowed : SunReach::Open;
    lo = glm::min(lo, r.flat.lo);
    hi = glm::max(hi, r.flat.hi);
    receivers_.push_back(r);
  }
  if (receivers_.empty()) {
    nx_ = ny_ = 0;
    ground_.clear();
    return;
  }
  origin_ = lo - kLookupReach;
  const glm::vec2 extent = hi - lo + 2.f * kLookupReach;
  cell_ = std::max({0.5f, extent.x / kMaxCells, extent.y / kMaxCells});
  nx_ = std::max(1, static_cast<int>(std::ceil(extent.x / cell_)));
  ny_ = std::max(1, static_cast<int>(std::ceil(extent.y / cell_)));
  ground_.assign(static_cast<size_t>(nx_) * ny_, kNone);

  // What the ground shades itself with: its faces turned from the sun (by
  // their winding), and the rocks, whole.
  for (size_t i = 0; i < triangles.size(); ++i) {
    const Triangle& t = triangles[i];
    const glm::vec3 n = glm::cross(t.corner[1] - t.corner[0], t.corner[2] - t.corner[0]);
    if (t.rock || glm::dot(n, -sun_) <= 0.f) stamp(ground_, receivers_[i].flat);
  }
  for (Receiver& r : receivers_)
    if (r.own == SunReach::Open && shaded(ground_, r.flat)) r.own = SunReach::Shadowed;
}

void ShadowReach::cells(glm::vec2 lo, glm::vec2 hi, int& x0, int& y0, int& x1, int& y1) const {
  // Clamped in floats first: far outside, the cell numbers would overflow an int.
  auto at = [&](float v, float origin, int n, bool up) {
    const float c = (v - origin) / cell_;
    return static_cast<int>(std::clamp(up ? std::floor(c) + 1.f : std::floor(c), 0.f, static_cast<float>(n)));
  };
  x0 = at(lo.x, origin_.x, nx_, false);
  y0 = at(lo.y, origin_.y, ny_, false);
  x1 = at(hi.x, origin_.x, nx_, true);
  y1 = at(hi.y, origin_.y, ny_, true);
}

void ShadowReach::stamp(std::vector<float>& grid, const Flat& f) const {
  if (!std::isfinite(f.near) || !std::isfinite(f.far)) return;
  int x0, y0, x1, y1;
  cells(f.lo, f.hi, x0, y0, x1, y1);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      // A plane's nearest point over a cell is at one of its corners; the
      // face itself is never nearer than its nearest corner.
      float d = f.near;
      if (!f.edge_on) {
        const glm::vec2 c = origin_ + glm::vec2(x, y) * cell_;
        const float z = f.plane.x * c.x + f.plane.y * c.y + f.plane.z;
        const float dx = f.plane.x * cell_, dy = f.plane.y * cell_;
        d = std::max(d, z + std::min(dx, 0.f) + std::min(dy, 0.f));
      }
      float& g = grid[static_cast<size_t>(y) * nx_ + x];
      g = std::min(g, d);
    }
}

void ShadowReach::stamp_mesh(std::vector<float>& grid, const ShadowMesh& m) const {
  if (!m.positions || !m.indices) {
    // The cube's six faces; those turned from the sun lie behind the others.
    const glm::vec3 c(m.sphere), r(std::max(m.sphere.w, 0.f));
    glm::vec3 p[8];
    for (int i = 0; i < 8; ++i) p[i] = c + glm::vec3((i & 1) ? r.x : -r.x, (i & 2) ? r.y : -r.y, (i & 4) ? r.z : -r.z);
    static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const auto& q : kFaces) {
      const glm::vec3 a[3] = {p[q[0]], p[q[1]], p[q[2]]};
      const glm::vec3 b[3] = {p[q[0]], p[q[2]], p[q[3]]};
      stamp(grid, flatten(a));
      stamp(grid, flatten(b));
    }
    return;
  }
  const auto& pos = *m.positions;
  const auto& idx = *m.indices;
  const size_t first = static_cast<size_t>(std::max(m.first, 0));
  const size_t end = std::min(idx.size(), first + static_cast<size_t>(std::max(m.count, 0)));
  for (size_t i = first; i + 3 <= end; i += 3) {
    glm::vec3 c[3];
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = idx[i + static_cast<size_t>(k)];
      if (v >= pos.size()) {
        ok = false;
        break;
      }
      c[k] = glm::vec3(m.model * glm::vec4(pos[v], 1.f));
    }
    if (ok) stamp(grid, flatten(c));
  }
}

bool ShadowReach::shaded(const std::vector<float>& grid, const Flat& f) const {
  int x0, y0, x1, y1;
  cells(f.lo - kLookupReach, f.hi + kLookupReach, x0, y0, x1, y1);
  const float slope = f.edge_on ? 0.f : glm::length(glm::vec2(f.plane)) * kLookupReach;
  for (int y = y0; y < y1; ++y) {
    const float* row = &grid[static_cast<size_t>(y) * nx_];
    for (int x = x0; x < x1; ++x) {
      if (row[x] >= f.far) continue;
      if (f.edge_on) return true;
      // The deepest the triangle's plane gets within a lookup's reach of the cell.
      const glm::vec2 c = origin_ + glm::vec2(x, y) * cell_;
      const float z = f.plane.x * c.x + f.plane.y * c.y + f.plane.z;
      const float dx = f.plane.x * cell_, dy = f.plane.y * cell_;
      const float deepest = std::min(f.far, z + std::max(dx, 0.f) + std::max(dy, 0.f) + slope);
      if (row[x] < deepest) return true;
    }
  }
  return false;
}

void ShadowReach::classify(const std::vector<ShadowMesh>& things, std::vector<SunReach>& out) {
  out.resize(receivers_.size());
  for (size_t i = 0; i < receivers_.size(); ++i) out[i] = receivers_[i].own;
  if (things.empty() || receivers_.empty()) return;
  things_.assign(static_cast<size_t>(nx_) * ny_, kNone);
  for (const ShadowMesh& m : things) stamp_mesh(things_, m);
  for (size_t i = 0; i < receivers_.size(); ++i)
    if (out[i] == SunReach::Open && shaded(things_, receivers_[i].flat)) out[i] = SunReach::Shadowed;
}

}  // namespace ob
