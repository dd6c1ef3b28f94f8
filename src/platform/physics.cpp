/*
 * Finds which shapes overlap trigger volumes, casts rays at shapes, and turns hover and button
 * state into pointer events. A shape is cleaned first, then its world box, grown by a margin, is
 * filed under the cells of a hashed grid; updates that stay inside the grown box leave the grid
 * alone. Changed proxies are queued until step, which retests just those and reports the
 * difference from the last sorted pair list. Ray queries scan the proxies directly instead of the
 * grid. The pointer part is separate and shares only the proxy ids.
 */
#include "platform/physics.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ob {
namespace {

// Slot in the low bits, a reuse count in the high bits, so stale handles miss.
constexpr uint32_t kSlotBits = 20;
// With 20 slot bits there is room for 1048576 slots and for generations below 4096; generation 2
// in slot 3 gives the id 2 * 1048576 + 3 = 2097155.
constexpr uint32_t kMaxSlots = 1u << kSlotBits;
constexpr uint32_t kSlotMask = kMaxSlots - 1;
constexpr uint32_t kGenerationLimit = 1u << (32 - kSlotBits);

// Near-parallel edges give cross products close to zero; the slack keeps the edge axes
// from rejecting boxes that in truth touch.
constexpr float kParallelSlack = 1e-6f;

// Touching counts as overlapping, and shapes that touch in exact arithmetic land a few ulps
// either side once rotated into floats. Gaps below this share of the shapes' size still touch.
constexpr float kTouchTolerance = 1e-5f;

// Whether a gap between projections of `distance` against a combined `reach` still touches.
bool within(float distance, float reach) { return distance <= reach * (1.0f + kTouchTolerance); }

// Cell coordinates stay well inside int32 whatever the world coordinates.
constexpr float kCellLimit = 1.0e9f;

// Buckets double once they hold more than this many entries each on average.
constexpr size_t kBucketLoad = 1;
constexpr size_t kMaxBuckets = size_t{1} << 22;

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// An oriented box: the columns of axes are its unit directions in world space, and half is the
// extent along each.
struct Box {
  glm::vec3 center;
  glm::mat3 axes;
  glm::vec3 half;
};

// Cleans a shape from outside: magnitudes for sizes, a unit rotation. False if unusable.
bool normalise(const WorldShape& in, WorldShape& out) {
  out = in;
  if (!finite(in.center)) return false;
  if (in.kind == ShapeKind::Sphere) {
    if (!std::isfinite(in.radius)) return false;
    out.radius = std::abs(in.radius);
    // update reads half_extents for both kinds, so a sphere carries its radius there. The fixed
    // rotation keeps same_shape from taking a turned sphere for a changed one.
    out.half_extents = glm::vec3(out.radius);
    out.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    return true;
  }
  if (in.kind != ShapeKind::Box || !finite(in.half_extents)) return false;
  out.half_extents = glm::abs(in.half_extents);
  const glm::quat q = in.rotation;
  if (!std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) return false;
  const float len = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  // A near-zero quaternion has no direction to keep and a huge one overflows to infinity in the
  // sum, so both fall back to no rotation instead of refusing the shape.
  if (!(len > 1e-12f) || !std::isfinite(len)) {
    out.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  } else {
    out.rotation = q / len;
  }
  // Boxes do not use the radius, but same_shape compares it, so a leftover value must not count as
  // a change.
  out.radius = 0.0f;
  return true;
}

glm::mat3 axes_of(const WorldShape& s) {
  return s.kind == ShapeKind::Box ? glm::mat3_cast(s.rotation) : glm::mat3(1.0f);
}

bool sphere_sphere(glm::vec3 ca, float ra, glm::vec3 cb, float rb) {
  const glm::vec3 d = cb - ca;
  return within(glm::length(d), ra + rb);
}

bool sphere_box(glm::vec3 c, float r, const Box& b) {
  // Closest point of the box to the sphere's center, in box space.
  const glm::vec3 rel = c - b.center;
  // Sums the squared overshoot past the faces. Half extents of 1 and a sphere center at (3, 0.5,
  // 2) in box space give 4 + 0 + 1 = 5, a distance of sqrt(5); a center inside gives 0.
  float dist2 = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float x = glm::dot(rel, b.axes[i]);
    const float excess = std::abs(x) - b.half[i];
    if (excess > 0.0f) dist2 += excess * excess;
  }
  // The slack grows with the box as well as the sphere, so a zero-radius sphere on a large box
  // still gets some.
  const float size = std::max({b.half.x, b.half.y, b.half.z});
  return std::sqrt(dist2) <= r + kTouchTolerance * (r + size);
}

// Separating axis test over the 15 candidate axes: 3 + 3 face normals and 9 edge crosses.
bool box_box(const Box& a, const Box& b) {
  // r holds b's axes in a's frame and t, below, the center offset in that same frame, so the 15
  // axis tests need no further vector work.
  float r[3][3];
  float abs_r[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[i][j] = glm::dot(a.axes[i], b.axes[j]);
      abs_r[i][j] = std::abs(r[i][j]) + kParallelSlack;
    }
  }
  const glm::vec3 d = b.center - a.center;
  const float t[3] = {glm::dot(d, a.axes[0]), glm::dot(d, a.axes[1]), glm::dot(d, a.axes[2])};
  const glm::vec3& ea = a.half;
  const glm::vec3& eb = b.half;

  // Along a face normal of a, a reaches its own half extent and b the sum of its half extents
  // times the cosines. One axis with a gap settles the answer.
  for (int i = 0; i < 3; ++i) {
    const float ra = ea[i];
    const float rb = eb[0] * abs_r[i][0] + eb[1] * abs_r[i][1] + eb[2] * abs_r[i][2];
    if (!within(std::abs(t[i]), ra + rb)) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const float ra = ea[0] * abs_r[0][j] + ea[1] * abs_r[1][j] + ea[2] * abs_r[2][j];
    const float rb = eb[j];
    if (!within(std::abs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]), ra + rb)) return false;
  }
  // Axis a_i x b_j.
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3;
    const int i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3;
      const int j2 = (j + 2) % 3;
      const float ra = ea[i1] * abs_r[i2][j] + ea[i2] * abs_r[i1][j];
      const float rb = eb[j1] * abs_r[i][j2] + eb[j2] * abs_r[i][j1];
      // The cross product is not normalised: dist, ra and rb share the same sine factor, so the
      // comparison holds. For i = 0 and j = 0, dist is t[2] * r[1][0] - t[1] * r[2][0].
      const float dist = t[i2] * r[i1][j] - t[i1] * r[i2][j];
      if (!within(std::abs(dist), ra + rb)) return false;
    }
  }
  return true;
}

// Expects shapes that have been through normalise, each with the axes that axes_of gives for it.
bool overlap_normalised(const WorldShape& a, const glm::mat3& axes_a, const WorldShape& b,
                        const glm::mat3& axes_b) {
  const bool sa = a.kind == ShapeKind::Sphere;
  const bool sb = b.kind == ShapeKind::Sphere;
  if (sa && sb) return sphere_sphere(a.center, a.radius, b.center, b.radius);
  if (sa) return sphere_box(a.center, a.radius, Box{b.center, axes_b, b.half_extents});
  if (sb) return sphere_box(b.center, b.radius, Box{a.center, axes_a, a.half_extents});
  return box_box(Box{a.center, axes_a, a.half_extents}, Box{b.center, axes_b, b.half_extents});
}

// Solves t * t + 2bt + k = 0 for the nearer root, which requires a unit d. For radius 1 at the
// origin and a ray from (-3, 0, 0) along +x, b = -3, k = 8, disc = 1 and t = 3 - 1 = 2.
std::optional<ShapeRayHit> ray_sphere(glm::vec3 c, float radius, glm::vec3 o, glm::vec3 d, float max_distance) {
  const glm::vec3 m = o - c;
  const float b = glm::dot(m, d);
  const float k = glm::dot(m, m) - radius * radius;
  if (k > 0.0f && b > 0.0f) return std::nullopt;  // outside and heading away
  const float disc = b * b - k;
  if (disc < 0.0f) return std::nullopt;
  const float t = -b - std::sqrt(disc);
  if (t < 0.0f || t > max_distance) return std::nullopt;  // t < 0: origin inside
  glm::vec3 normal = (o + d * t) - c;
  const float len = glm::length(normal);
  // A zero-radius sphere is hit at its center, where there is no normal, so the hit faces back
  // along the ray.
  normal = len > 0.0f ? normal / len : -d;
  return ShapeRayHit{t, normal};
}

// Slab test in box space. The entering slab gives the normal.
std::optional<ShapeRayHit> ray_box(const Box& b, glm::vec3 o, glm::vec3 d, float max_distance) {
  const glm::vec3 rel = o - b.center;
  // The ray is in the box between its latest slab entry and its earliest slab exit. With half
  // extent 1, a start at -3 and direction +1, a slab gives 2 and 4.
  float t_enter = -std::numeric_limits<float>::infinity();
  float t_exit = std::numeric_limits<float>::infinity();
  int enter_axis = -1;
  float enter_sign = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float lo = glm::dot(rel, b.axes[i]);
    const float ld = glm::dot(d, b.axes[i]);
    const float h = b.half[i];
    // Parallel to this slab: dividing would give infinities or NaN, so the origin alone decides,
    // with the faces counted as inside.
    if (ld == 0.0f) {
      if (lo < -h || lo > h) return std::nullopt;
      continue;
    }
    const float inv = 1.0f / ld;
    float t0 = (-h - lo) * inv;
    float t1 = (h - lo) * inv;
    // Entering through -h when heading +, through +h when heading -.
    const float sign = ld > 0.0f ? -1.0f : 1.0f;
    if (t0 > t1) std::swap(t0, t1);
    // Strictly greater, so a ray entering exactly through an edge or corner takes the normal of
    // the lower axis.
    if (t0 > t_enter) {
      t_enter = t0;
      enter_axis = i;
      enter_sign = sign;
    }
    t_exit = std::min(t_exit, t1);
    if (t_enter > t_exit) return std::nullopt;
  }
  // No axis restricted the ray (a zero direction never gets here): treat as inside.
  if (enter_axis < 0 || t_enter < 0.0f || t_enter > max_distance) return std::nullopt;
  // A start inside the box has a negative entry and was turned away above, as in ray_sphere, so a
  // ray does not hit a shape it starts in.
  return ShapeRayHit{t_enter, b.axes[enter_axis] * enter_sign};
}

std::optional<ShapeRayHit> ray_normalised(const WorldShape& s, const glm::mat3& axes, glm::vec3 o, glm::vec3 d,
                                          float max_distance) {
  if (s.kind == ShapeKind::Sphere) return ray_sphere(s.center, s.radius, o, d, max_distance);
  return ray_box(Box{s.center, axes, s.half_extents}, o, d, max_distance);
}

bool aabb_overlap(glm::vec3 amin, glm::vec3 amax, glm::vec3 bmin, glm::vec3 bmax) {
  return amin.x <= bmax.x && bmin.x <= amax.x && amin.y <= bmax.y && bmin.y <= amax.y && amin.z <= bmax.z &&
         bmin.z <= amax.z;
}

bool aabb_inside(glm::vec3 inner_min, glm::vec3 inner_max, glm::vec3 outer_min, glm::vec3 outer_max) {
  return inner_min.x >= outer_min.x && inner_min.y >= outer_min.y && inner_min.z >= outer_min.z &&
         inner_max.x <= outer_max.x && inner_max.y <= outer_max.y && inner_max.z <= outer_max.z;
}

// A ray with its reciprocal direction worked out once for the many box tests.
struct RaySetup {
  glm::vec3 origin;
  glm::vec3 dir;
  glm::vec3 inv;
  bool parallel[3];
  explicit RaySetup(glm::vec3 o, glm::vec3 d) : origin(o), dir(d) {
    for (int i = 0; i < 3; ++i) {
      parallel[i] = d[i] == 0.0f;
      // The 0 is a filler that ray_aabb skips. An infinite reciprocal times a zero offset would be
      // NaN for an origin level with a face.
      inv[i] = parallel[i] ? 0.0f : 1.0f / d[i];
    }
  }
};

// Whether the segment [0, max_distance] of the ray meets the box.
inline bool ray_aabb(const RaySetup& ray, float max_distance, glm::vec3 bmin, glm::vec3 bmax) {
  // Starting at 0 cuts off what lies behind the origin, yet lets a box around the origin pass on
  // to the exact test.
  float t0 = 0.0f;
  float t1 = max_distance;
  for (int i = 0; i < 3; ++i) {
    if (ray.parallel[i]) {
      if (ray.origin[i] < bmin[i] || ray.origin[i] > bmax[i]) return false;
      continue;
    }
    float a = (bmin[i] - ray.origin[i]) * ray.inv[i];
    float b = (bmax[i] - ray.origin[i]) * ray.inv[i];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
  }
  return t0 <= t1;
}

// With the trigger in the high half, sorted keys group by trigger, and a cast to ProxyId gives
// back the other. Two overlapping triggers have two keys, one with each as the zone.
uint64_t pair_key(ProxyId trigger, ProxyId other) { return (uint64_t{trigger} << 32) | other; }

// Compares bits, member by member so that padding does not count. 0 and -0 differ here, which
// costs a retest and nothing more.
bool same_shape(const WorldShape& a, const WorldShape& b) {
  return a.kind == b.kind && std::memcmp(&a.center, &b.center, sizeof a.center) == 0 &&
         std::memcmp(&a.half_extents, &b.half_extents, sizeof a.half_extents) == 0 &&
         std::memcmp(&a.rotation, &b.rotation, sizeof a.rotation) == 0 &&
         std::memcmp(&a.radius, &b.radius, sizeof a.radius) == 0;
}

bool valid_ray(glm::vec3 origin, glm::vec3 dir, float max_distance, glm::vec3& unit) {
  // The negated comparison also refuses a NaN distance, while an infinite one passes.
  if (!finite(origin) || !finite(dir) || !(max_distance >= 0.0f)) return false;
  const float len = glm::length(dir);
  if (!(len > 0.0f) || !std::isfinite(len)) return false;
  unit = dir / len;
  return true;
}

}  // namespace

bool shapes_overlap(const WorldShape& a, const WorldShape& b) {
  WorldShape na;
  WorldShape nb;
  if (!normalise(a, na) || !normalise(b, nb)) return false;
  return overlap_normalised(na, axes_of(na), nb, axes_of(nb));
}

std::optional<ShapeRayHit> raycast_shape(const WorldShape& shape, glm::vec3 origin, glm::vec3 unit_dir,
                                         float max_distance) {
  WorldShape s;
  // unit_dir is checked for finite values but not rescaled; it has to have length 1, because the
  // distances and the sphere formula rest on that.
  if (!normalise(shape, s) || !finite(origin) || !finite(unit_dir) || !(max_distance >= 0.0f)) return std::nullopt;
  return ray_normalised(s, axes_of(s), origin, unit_dir, max_distance);
}

// ---------------------------------------------------------------------------------------

CollisionWorld::CollisionWorld(CollisionSettings settings) : settings_(settings) {
  const CollisionSettings defaults;
  // These negated tests catch NaN as well as bad signs. The cell size must be positive before its
  // reciprocal is taken below.
  if (!(settings_.cell_size > 0.0f) || !std::isfinite(settings_.cell_size)) settings_.cell_size = defaults.cell_size;
  if (!(settings_.fat_margin >= 0.0f) || !std::isfinite(settings_.fat_margin)) {
    settings_.fat_margin = defaults.fat_margin;
  }
  // Rounds up to a power of two, which the mask in bucket_of needs: 1000 becomes 1024, and 0
  // becomes 1.
  uint32_t buckets = 1;
  while (buckets < settings_.bucket_count && buckets < kMaxBuckets) buckets <<= 1;
  settings_.bucket_count = buckets;
  if (settings_.max_cells_per_proxy == 0) settings_.max_cells_per_proxy = 1;
  inv_cell_ = 1.0f / settings_.cell_size;
  rehash(settings_.bucket_count);
}

CollisionWorld::Proxy* CollisionWorld::find(ProxyId id) {
  return const_cast<Proxy*>(static_cast<const CollisionWorld*>(this)->find(id));
}

const CollisionWorld::Proxy* CollisionWorld::find(ProxyId id) const {
  if (id == kNoProxy) return nullptr;
  const uint32_t slot = id & kSlotMask;
  // The whole id is compared, generation included, so a handle from the slot's previous owner
  // misses.
  if (slot >= proxies_.size() || proxies_[slot].id != id) return nullptr;
  return &proxies_[slot];
}

// Returns an id even when update refuses the shape. Such a proxy is enabled but unplaced, and
// enters the grid at its first usable update.
ProxyId CollisionWorld::create(const WorldShape& shape, bool is_trigger, uint64_t user) {
  uint32_t slot;
  if (!free_slots_.empty()) {
    slot = free_slots_.back();
    free_slots_.pop_back();
  } else {
    if (proxies_.size() >= kMaxSlots) return kNoProxy;
    slot = static_cast<uint32_t>(proxies_.size());
    proxies_.emplace_back();
  }
  Proxy& p = proxies_[slot];
  // Generations run from 1 to 4095 and then start at 1 again; skipping 0 keeps slot 0 from
  // producing the id 0.
  p.generation = p.generation + 1 >= kGenerationLimit ? 1 : p.generation + 1;
  p.id = (p.generation << kSlotBits) | slot;
  p.user = user;
  p.trigger = is_trigger;
  p.enabled = true;
  // The changed flag is not reset: if the slot's last owner is still queued in changed_, the flag
  // keeps the slot from being queued twice.
  p.placed = false;
  p.in_grid = false;
  p.oversized = false;
  if (is_trigger) trigger_slots_.push_back(slot);
  const ProxyId id = p.id;
  update(id, shape);
  return id;
}

// Every refusal comes before the first write, so a proxy keeps its old shape and placement when
// the new shape is unusable.
bool CollisionWorld::update(ProxyId id, const WorldShape& shape) {
  Proxy* p = find(id);
  if (p == nullptr) return false;
  WorldShape clean;
  if (!normalise(shape, clean)) return false;
  const glm::mat3 axes = axes_of(clean);
  // World-space extent of the box: |R| times the half extents.
  glm::vec3 reach = clean.half_extents;
  if (clean.kind == ShapeKind::Box) {
    const glm::mat3& a = axes;
    // Half extents of (1, 1, 1) turned 45 degrees about z reach 0.707 + 0.707 = 1.414 along x and
    // y, and 1 along z.
    reach = glm::abs(a[0]) * clean.half_extents.x + glm::abs(a[1]) * clean.half_extents.y +
            glm::abs(a[2]) * clean.half_extents.z;
  }
  // Grown by what the narrow phase still calls touching, so the grid never hides such a pair.
  reach += glm::vec3(4.0f * kTouchTolerance * glm::length(reach));
  const glm::vec3 lo = clean.center - reach;
  const glm::vec3 hi = clean.center + reach;
  if (!finite(lo) || !finite(hi)) return false;

  const uint32_t slot = id & kSlotMask;
  // Must run before the shape is overwritten, as it compares old with new. An identical shape is
  // not queued, so resending it gives step no work.
  if (!p->placed || !same_shape(p->shape, clean)) mark_changed(slot);
  p->shape = clean;
  p->axes = axes;
  p->aabb = {lo, hi};
  if (!p->placed) {
    // A disabled proxy gets its placement here but stays out of the grid until set_enabled links
    // it.
    p->placed = true;
    place(*p, placement_for(p->aabb));
    if (p->enabled) link(slot);
  } else if (!aabb_inside(lo, hi, p->fat.min, p->fat.max)) {
    // Reached once the tight box leaves the fat one: with a margin of 0.5, a shape can drift up to
    // about 0.5 along an axis before this runs.
    const Placement next = placement_for(p->aabb);
    // If the cells and the oversized state are the same, the existing nodes are still right and
    // only the fat box has to move.
    if (p->in_grid && (!(next.cells == p->cells) || next.oversized != p->oversized)) {
      unlink(slot);  // with the cells it was linked under
      place(*p, next);
      link(slot);
    } else {
      place(*p, next);
    }
  }
  return true;
}

// Fat box and cells around a tight box.
CollisionWorld::Placement CollisionWorld::placement_for(const Aabb& tight) const {
  const glm::vec3 margin(settings_.fat_margin);
  Placement r;
  r.fat = {tight.min - margin, tight.max + margin};
  r.cells = cells_of(r.fat);
  // Stops counting past the limit: spans of huge shapes would overflow the product.
  const uint64_t limit = settings_.max_cells_per_proxy;
  uint64_t count = 1;
  // Ranges include both ends, hence the + 1: cells -1 to 1 are 3. With a limit of 64 and spans of
  // 100 each, counting stops after the first factor.
  for (int i = 0; i < 3 && count <= limit; ++i) count *= uint64_t(int64_t{r.cells.hi[i]} - r.cells.lo[i] + 1);
  r.oversized = count > limit;
  return r;
}

void CollisionWorld::place(Proxy& p, const Placement& placement) {
  p.fat = placement.fat;
  p.cells = placement.cells;
  p.oversized = placement.oversized;
}

CollisionWorld::CellRange CollisionWorld::cells_of(const Aabb& box) const {
  CellRange r;
  for (int i = 0; i < 3; ++i) {
    // Clamped before the cast, since converting a float outside the int32 range is undefined.
    // Boxes past the limit share the border cells, so they can still find each other.
    const float lo = std::clamp(box.min[i] * inv_cell_, -kCellLimit, kCellLimit);
    const float hi = std::clamp(box.max[i] * inv_cell_, -kCellLimit, kCellLimit);
    // floor, not truncation: -0.5 belongs to cell -1, while a plain cast would put it in cell 0
    // and make that cell twice as wide.
    r.lo[i] = static_cast<int32_t>(std::floor(lo));
    r.hi[i] = static_cast<int32_t>(std::floor(hi));
  }
  return r;
}

uint32_t CollisionWorld::bucket_of(int32_t x, int32_t y, int32_t z) const {
  // Unsigned arithmetic wraps, so negative cells hash without overflow. Unrelated cells may share
  // a bucket, which is why candidates still go through a box test.
  const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ (uint32_t(z) * 83492791u);
  return h & uint32_t(bucket_heads_.size() - 1);
}

// Hands over the head by reference so that callers can relink it. A bucket comes up once per cell,
// so it repeats when cells of the range collide.
template <class F>
void CollisionWorld::for_each_bucket(const CellRange& c, F&& f) {
  for (int32_t x = c.lo[0]; x <= c.hi[0]; ++x)
    for (int32_t y = c.lo[1]; y <= c.hi[1]; ++y)
      for (int32_t z = c.lo[2]; z <= c.hi[2]; ++z) f(bucket_heads_[bucket_of(x, y, z)]);
}

void CollisionWorld::push_cells(uint32_t slot) {
  for_each_bucket(proxies_[slot].cells, [&](uint32_t& head) {
    // Takes a recycled node before growing the pool. Links are indices because growth can move the
    // nodes.
    uint32_t node = free_nodes_;
    if (node != kNil) {
      free_nodes_ = nodes_[node].next;
    } else {
      node = uint32_t(nodes_.size());
      nodes_.emplace_back();
    }
    nodes_[node] = {slot, head};
    head = node;
    ++cell_entries_;
  });
}

void CollisionWorld::link(uint32_t slot) {
  Proxy& p = proxies_[slot];
  if (p.in_grid) return;
  // Set before the rehash below, which refiles only proxies with this flag; otherwise this one
  // would drop out of the new buckets. Oversized proxies carry it too, so it means that searches
  // can find the proxy.
  p.in_grid = true;
  if (p.oversized) {
    oversized_.push_back(slot);
    return;
  }
  push_cells(slot);
  // A level filling up: keep buckets short (this happens while loading, not every frame).
  if (cell_entries_ > kBucketLoad * bucket_heads_.size() && bucket_heads_.size() < kMaxBuckets) {
    rehash(bucket_heads_.size() * 2);
  }
}

// The mask changes with the bucket count, so the lists are rebuilt from the cells stored in the
// proxies. oversized_ does not depend on buckets and stays.
void CollisionWorld::rehash(size_t bucket_count) {
  bucket_heads_.assign(bucket_count, kNil);
  nodes_.clear();
  free_nodes_ = kNil;
  cell_entries_ = 0;
  for (uint32_t slot = 0; slot < proxies_.size(); ++slot) {
    const Proxy& p = proxies_[slot];
    if (p.in_grid && !p.oversized) push_cells(slot);
  }
}

void CollisionWorld::unlink(uint32_t slot) {
  Proxy& p = proxies_[slot];
  if (!p.in_grid) return;
  p.in_grid = false;
  if (p.oversized) {
    const auto it = std::find(oversized_.begin(), oversized_.end(), slot);
    if (it != oversized_.end()) {
      *it = oversized_.back();
      oversized_.pop_back();
    }
    return;
  }
  // One node per cell went in, so one comes out per cell, even where cells share a bucket.
  for_each_bucket(p.cells, [&](uint32_t& head) {
    // at points to the link leading to a node, so removing the head and removing from the middle
    // are the same write. p.cells must still be the range used by link.
    uint32_t* at = &head;
    while (*at != kNil && nodes_[*at].slot != slot) at = &nodes_[*at].next;
    if (*at == kNil) return;
    const uint32_t node = *at;
    *at = nodes_[node].next;
    nodes_[node].next = free_nodes_;
    free_nodes_ = node;
    --cell_entries_;
  });
}

void CollisionWorld::drop_pairs(ProxyId id) {
  // Erasing keeps pairs_ sorted, as step needs. Since step compares against this list, pairs
  // dropped here produce no exit event.
  std::erase_if(pairs_, [id](uint64_t key) { return ProxyId(key >> 32) == id || ProxyId(key) == id; });
}

bool CollisionWorld::set_enabled(ProxyId id, bool enabled) {
  Proxy* p = find(id);
  if (p == nullptr) return false;
  if (p->enabled == enabled) return true;
  const uint32_t slot = id & kSlotMask;
  p->enabled = enabled;
  if (enabled) {
    if (p->placed) link(slot);
    // Queued even with an unchanged shape: disabling dropped its pairs, and step searches only for
    // queued slots.
    mark_changed(slot);
  } else {
    unlink(slot);
    drop_pairs(id);
  }
  return true;
}

bool CollisionWorld::destroy(ProxyId id) {
  Proxy* p = find(id);
  if (p == nullptr) return false;
  const uint32_t slot = id & kSlotMask;
  unlink(slot);
  drop_pairs(id);
  if (p->trigger) std::erase(trigger_slots_, slot);
  // The slot keeps its generation, so the next create there gives a different id. If it is still
  // queued in changed_, step skips it while it is out of the grid.
  p->id = kNoProxy;
  p->enabled = false;
  p->placed = false;
  free_slots_.push_back(slot);
  return true;
}

void CollisionWorld::mark_changed(uint32_t slot) {
  Proxy& p = proxies_[slot];
  // The flag mirrors membership in changed_, so ten moves before a step queue the slot once.
  if (p.changed) return;
  p.changed = true;
  changed_.push_back(slot);
}

// Every proxy that may overlap `p`, each once: the grid cells under its tight
// box and the oversized ones, or everything when `p` is oversized itself.
template <class F>
void CollisionWorld::for_each_candidate(const Proxy& p, F&& f) {
  const uint32_t stamp = next_stamp();
  auto consider = [&](uint32_t s) {
    Proxy& other = proxies_[s];
    // A proxy has one node per cell and can turn up in several visited buckets; the stamp lets it
    // through once per search.
    if (other.stamp == stamp) return;
    other.stamp = stamp;
    if (&other == &p || !other.in_grid) return;
    if (!aabb_overlap(p.aabb.min, p.aabb.max, other.aabb.min, other.aabb.max)) return;
    f(other);
  };
  if (p.oversized) {
    // A volume spanning many cells: cheaper to look at everything once.
    for (uint32_t s = 0; s < proxies_.size(); ++s) consider(s);
    return;
  }
  // The tight box reaches fewer cells than the fat one the proxy is filed under.
  for_each_bucket(cells_of(p.aabb), [&](uint32_t head) {
    for (uint32_t node = head; node != kNil; node = nodes_[node].next) consider(nodes_[node].slot);
  });
  for (const uint32_t s : oversized_) consider(s);
}

uint32_t CollisionWorld::next_stamp() {
  // After a wrap, stamps left by old searches could equal new ones, so all are cleared and
  // counting restarts at 1.
  if (++stamp_ == 0) {
    for (Proxy& p : proxies_) p.stamp = 0;
    stamp_ = 1;
  }
  return stamp_;
}

// The returned list is reused, so its contents hold only until the next call.
const std::vector<CollisionWorld::PairEvent>& CollisionWorld::step() {
  events_.clear();
  if (changed_.empty()) return events_;  // every pair stands as it was
  // A pair is a function of its two shapes: where neither changed, it stands.
  const auto is_changed = [&](ProxyId id) { return proxies_[id & kSlotMask].changed; };
  // Filtering sorted pairs leaves current_ sorted for the merge below. The changed flags must
  // still be set here, or outdated pairs would be carried over.
  current_.clear();
  for (const uint64_t key : pairs_)
    if (!is_changed(ProxyId(key >> 32)) && !is_changed(ProxyId(key))) current_.push_back(key);
  // Pairs of the changed ones: as the trigger, and as what is inside a trigger.
  fresh_.clear();
  for (const uint32_t slot : changed_) {
    const Proxy& p = proxies_[slot];
    // Disabled, destroyed or unplaced: it has no pairs left to renew.
    if (!p.in_grid) continue;
    if (p.trigger) {
      for_each_candidate(p, [&](const Proxy& other) {
        // The trigger goes first in both searches, so rounding cannot make the answer depend on
        // which side moved.
        if (overlap_normalised(p.shape, p.axes, other.shape, other.axes)) fresh_.push_back(pair_key(p.id, other.id));
      });
    }
    for_each_candidate(p, [&](const Proxy& zone) {
      if (zone.trigger && overlap_normalised(zone.shape, zone.axes, p.shape, p.axes))
        fresh_.push_back(pair_key(zone.id, p.id));
    });
  }
  for (const uint32_t slot : changed_) proxies_[slot].changed = false;
  changed_.clear();
  std::sort(fresh_.begin(), fresh_.end());
  // When a trigger and a body both changed, each search finds the pair, so it is listed twice.
  fresh_.erase(std::unique(fresh_.begin(), fresh_.end()), fresh_.end());
  // Both sorted and disjoint (fresh pairs all have a changed side).
  const size_t kept = current_.size();
  current_.insert(current_.end(), fresh_.begin(), fresh_.end());
  std::inplace_merge(current_.begin(), current_.begin() + static_cast<std::ptrdiff_t>(kept), current_.end());

  // Compare with last step's pairs; both lists are sorted.
  size_t i = 0;
  size_t j = 0;
  while (i < pairs_.size() || j < current_.size()) {
    // Keys only in the old list are exits, keys only in the new one are enters. Old {5, 7} and new
    // {7, 9} give exit 5, skip 7, then enter 9.
    if (j == current_.size() || (i < pairs_.size() && pairs_[i] < current_[j])) {
      events_.push_back({ProxyId(pairs_[i] >> 32), ProxyId(pairs_[i]), false});
      ++i;
    } else if (i == pairs_.size() || current_[j] < pairs_[i]) {
      events_.push_back({ProxyId(current_[j] >> 32), ProxyId(current_[j]), true});
      ++j;
    } else {
      ++i;
      ++j;
    }
  }
  pairs_.swap(current_);
  return events_;
}

void CollisionWorld::raycast_all(glm::vec3 origin, glm::vec3 dir, float max_distance, std::vector<RayHit>& out,
                                 TriggerQuery triggers) const {
  // Cleared before the ray is checked, so an invalid ray gives an empty list and not old hits.
  out.clear();
  glm::vec3 unit;
  if (!valid_ray(origin, dir, max_distance, unit)) return;
  const RaySetup ray(origin, unit);
  for (const Proxy& p : proxies_) {
    // in_grid is false for disabled, destroyed and unplaced proxies, so this one flag filters them
    // all.
    if (!p.in_grid || (p.trigger && triggers == TriggerQuery::Ignore)) continue;
    if (!ray_aabb(ray, max_distance, p.aabb.min, p.aabb.max)) continue;
    const auto hit = ray_normalised(p.shape, p.axes, origin, unit, max_distance);
    if (!hit) continue;
    out.push_back({p.id, hit->distance, origin + unit * hit->distance, hit->normal, p.user});
  }
  std::sort(out.begin(), out.end(), [](const RayHit& a, const RayHit& b) {
    return a.distance != b.distance ? a.distance < b.distance : a.proxy < b.proxy;
  });
}

std::optional<CollisionWorld::RayHit> CollisionWorld::raycast(glm::vec3 origin, glm::vec3 dir, float max_distance,
                                                              TriggerQuery triggers) const {
  glm::vec3 unit;
  if (!valid_ray(origin, dir, max_distance, unit)) return std::nullopt;
  const RaySetup ray(origin, unit);
  const Proxy* best = nullptr;
  ShapeRayHit best_hit{};
  float reach = max_distance;
  for (const Proxy& p : proxies_) {
    if (!p.in_grid || (p.trigger && triggers == TriggerQuery::Ignore)) continue;
    // Nothing beyond the best hit so far can win.
    if (!ray_aabb(ray, reach, p.aabb.min, p.aabb.max)) continue;
    // A hit at exactly reach still passes the exact test, so the lower id can win a tie, matching
    // the order in raycast_all.
    const auto hit = ray_normalised(p.shape, p.axes, origin, unit, reach);
    if (!hit) continue;
    if (best == nullptr || hit->distance < best_hit.distance ||
        (hit->distance == best_hit.distance && p.id < best->id)) {
      best = &p;
      best_hit = *hit;
      reach = hit->distance;
    }
  }
  if (best == nullptr) return std::nullopt;
  return RayHit{best->id, best_hit.distance, origin + unit * best_hit.distance, best_hit.normal, best->user};
}

bool CollisionWorld::overlaps(ProxyId a, ProxyId b) const {
  const Proxy* pa = find(a);
  const Proxy* pb = find(b);
  // Tests the current shapes without waiting for step, and accepts disabled proxies as long as
  // they have been placed.
  if (pa == nullptr || pb == nullptr || !pa->placed || !pb->placed) return false;
  return overlap_normalised(pa->shape, pa->axes, pb->shape, pb->axes);
}

bool CollisionWorld::is_enabled(ProxyId id) const {
  const Proxy* p = find(id);
  return p != nullptr && p->enabled;
}

bool CollisionWorld::is_trigger(ProxyId id) const {
  const Proxy* p = find(id);
  return p != nullptr && p->trigger;
}

std::optional<uint64_t> CollisionWorld::user(ProxyId id) const {
  const Proxy* p = find(id);
  // An empty result marks a stale id, which a plain 0 could not, since 0 may be a stored value.
  if (p == nullptr) return std::nullopt;
  return p->user;
}

std::optional<WorldShape> CollisionWorld::shape(ProxyId id) const {
  const Proxy* p = find(id);
  if (p == nullptr || !p->placed) return std::nullopt;
  // This is the cleaned shape, with non-negative sizes and a unit rotation, so it can differ from
  // what update was given.
  return p->shape;
}

// ---------------------------------------------------------------------------------------

void PointerTracker::release(std::vector<PointerEvent>& out) {
  // Up goes to the proxy that was pressed, even if the pointer has left it; Click needs it to be
  // hovered still. A press over nothing ends silently.
  if (press_origin_) {
    out.push_back({PointerEvent::Kind::Up, *press_origin_});
    if (hovered_ == press_origin_) out.push_back({PointerEvent::Kind::Click, *press_origin_});
  }
  press_origin_.reset();
  pressing_ = false;
}

void PointerTracker::frame(std::optional<ProxyId> hovered, bool pressed_this_frame, bool released_this_frame,
                           std::vector<PointerEvent>& out) {
  out.clear();
  if (hovered == kNoProxy) hovered.reset();
  // Hover changes come first, so Down and Click refer to this frame's target.
  if (hovered != hovered_) {
    if (hovered_) out.push_back({PointerEvent::Kind::Exit, *hovered_});
    if (hovered) out.push_back({PointerEvent::Kind::Enter, *hovered});
    hovered_ = hovered;
  }
  bool release_pending = released_this_frame;
  // With both flags set, a held button is let go first and then pressed again. If it was not held,
  // the last line handles a tap within one frame: over a proxy that gives Down, Up and Click.
  if (release_pending && pressing_) {
    release(out);
    release_pending = false;
  }
  if (pressed_this_frame) {
    pressing_ = true;
    press_origin_ = hovered_;
    if (hovered_) out.push_back({PointerEvent::Kind::Down, *hovered_});
  }
  if (release_pending && pressing_) release(out);
}

// Sends no Exit or Up. pressing_ stays set, so after the pressed proxy is forgotten the release is
// still consumed, without events.
void PointerTracker::forget(ProxyId id) {
  if (hovered_ == id) hovered_.reset();
  if (press_origin_ == id) press_origin_.reset();
}

}  // namespace ob
