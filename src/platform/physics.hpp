#pragma once
// Collision queries for the engine: colliders and trigger volumes as world-space shapes,
// trigger enter/leave pairs, ray casts, and the pointer's hover and press state.
//
// The module knows nothing of scene objects. Each frame the scene pushes every active
// object's collider in world space (update), switches inactive ones off (set_enabled),
// then asks step() for the pairs that began or stopped overlapping.
//
// Rules that callers rely on:
// - Touching counts as overlapping: shapes whose distance is <= 0 overlap. Rotation in floats
//   leaves exactly touching shapes a few ulps apart, so gaps under 1e-5 of the shapes' size
//   still count as touching.
// - A pair is a trigger and any other enabled proxy. Two overlapping triggers make two
//   pairs, (a, b) and (b, a): each side hears about the other.
// - Disabling or destroying a proxy drops its pairs silently (no end event). Enabling it
//   again while it is still inside a volume reports the pair as begun on the next step().
// - A proxy that is already overlapping a trigger when created begins its pair on the next
//   step().
// - Ray casts skip a collider whose inside contains the ray's origin (a surface origin
//   counts as inside unless the ray heads into the collider, which is then hit at 0).
// - Events and ray hits come out in a fixed order (by proxy id, by distance then proxy
//   id), so a replayed run sees the same sequence.
//
// Cost: step() looks again only at proxies that changed since the previous step (moved,
// created or enabled): a pair of two that did not keeps its state. It looks at the grid
// cells under those, so it stays flat as a level fills up; update() touches the grid only
// when a proxy leaves its fat box. Once a level is
// populated, update, step and ray casts allocate nothing. Ray casts test every collider's
// bounding box, which is fine for the handful a frame needs.
//
// Untrusted numbers: a shape with a non-finite value is refused (update returns false and
// keeps the last good shape; a proxy created with one takes part in nothing until a good
// update). Negative sizes are taken by magnitude. A zero quaternion means no rotation.
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

namespace ob {

enum class ShapeKind : uint8_t { Box, Sphere };

// A collider in world space, the object's world rotation and scale already applied.
// Boxes use center, half_extents and rotation; spheres use center and radius.
struct WorldShape {
  ShapeKind kind = ShapeKind::Box;
  glm::vec3 center{0.0f};
  glm::vec3 half_extents{0.5f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  float radius = 0.5f;

  static WorldShape box(glm::vec3 center, glm::vec3 half_extents,
                        glm::quat rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) {
    return {ShapeKind::Box, center, half_extents, rotation, 0.0f};
  }
  static WorldShape sphere(glm::vec3 center, float radius) {
    return {ShapeKind::Sphere, center, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), radius};
  }
};

// Narrow phase on bare shapes (same rules as the world). False for shapes with
// non-finite values.
bool shapes_overlap(const WorldShape& a, const WorldShape& b);

struct ShapeRayHit {
  float distance;
  glm::vec3 normal;  // outward, unit length
};
// `unit_dir` must be normalised. Misses when the origin is inside the shape.
std::optional<ShapeRayHit> raycast_shape(const WorldShape& shape, glm::vec3 origin, glm::vec3 unit_dir,
                                         float max_distance);

// Stable handle of a collider. Handles of destroyed proxies are never mistaken for a later
// proxy that reuses the storage (until a slot has been reused 4095 times).
using ProxyId = uint32_t;
inline constexpr ProxyId kNoProxy = 0;

struct CollisionSettings {
  float cell_size = 4.0f;              // broad-phase grid cell edge, world units
  float fat_margin = 0.5f;             // slack around a proxy so small moves keep its cells
  uint32_t bucket_count = 4096;        // to start with, rounded up to a power of two; grows with use
  uint32_t max_cells_per_proxy = 64;   // bigger proxies (ground, huge volumes) skip the grid
};

enum class TriggerQuery : uint8_t { Ignore, Include };

class CollisionWorld {
 public:
  struct PairEvent {
    ProxyId trigger;
    ProxyId other;
    bool began;  // false: the pair stopped overlapping
    bool operator==(const PairEvent&) const = default;
  };
  struct RayHit {
    ProxyId proxy;
    float distance;
    glm::vec3 point;
    glm::vec3 normal;
    uint64_t user;
  };

  explicit CollisionWorld(CollisionSettings settings = {});

  // `user` is handed back in ray hits and by user(); the engine keeps its collider index there.
  // Returns kNoProxy only when the world is full (about a million proxies).
  ProxyId create(const WorldShape& shape, bool is_trigger, uint64_t user);
  // False for an unknown id or a shape with non-finite values (the old shape stays).
  bool update(ProxyId id, const WorldShape& shape);
  // Disabling drops the proxy's pairs without end events. False for an unknown id.
  bool set_enabled(ProxyId id, bool enabled);
  // Drops the proxy's pairs without end events. False for an unknown id.
  bool destroy(ProxyId id);

  // Pairs that began or ended since the previous call, ordered by (trigger, other).
  // The buffer is reused by the next call.
  const std::vector<PairEvent>& step();

  // Nearest hit along `dir` (any length, normalised here) within max_distance (inclusive).
  // Triggers are skipped unless asked for; so are colliders that contain the origin.
  std::optional<RayHit> raycast(glm::vec3 origin, glm::vec3 dir, float max_distance,
                                TriggerQuery triggers = TriggerQuery::Ignore) const;
  // Every hit, nearest first (equal distances by proxy id). Replaces the contents of `out`.
  void raycast_all(glm::vec3 origin, glm::vec3 dir, float max_distance, std::vector<RayHit>& out,
                   TriggerQuery triggers = TriggerQuery::Ignore) const;

  // Narrow test on the current shapes, whether enabled or not. False for unknown ids.
  bool overlaps(ProxyId a, ProxyId b) const;

  bool contains(ProxyId id) const { return find(id) != nullptr; }
  bool is_enabled(ProxyId id) const;
  bool is_trigger(ProxyId id) const;
  std::optional<uint64_t> user(ProxyId id) const;
  std::optional<WorldShape> shape(ProxyId id) const;
  size_t size() const { return proxies_.size() - free_slots_.size(); }
  // Pairs overlapping as of the last step(), less those dropped since.
  size_t pair_count() const { return pairs_.size(); }

 private:
  struct Aabb {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
  };
  struct CellRange {
    int32_t lo[3]{0, 0, 0};
    int32_t hi[3]{0, 0, 0};
    bool operator==(const CellRange&) const = default;
  };
  struct Proxy {
    // What the trigger and ray loops read first, kept together at the front.
    Aabb aabb;              // tight
    uint32_t stamp = 0;     // last trigger query that looked at this proxy
    ProxyId id = kNoProxy;  // kNoProxy while the slot is free
    bool trigger = false;
    bool enabled = false;
    bool placed = false;   // has a valid shape
    bool in_grid = false;  // enabled and placed: visible to pairs and rays
    bool oversized = false;
    bool changed = false;  // since the last step(): its pairs are looked at again
    WorldShape shape;
    glm::mat3 axes{1.0f};  // box axes in world space (columns)
    Aabb fat;              // what the grid knows
    CellRange cells;
    uint64_t user = 0;
    uint32_t generation = 0;
  };
  struct Placement {
    Aabb fat;
    CellRange cells;
    bool oversized = false;
  };

  Proxy* find(ProxyId id);
  const Proxy* find(ProxyId id) const;
  Placement placement_for(const Aabb& tight) const;
  static void place(Proxy& p, const Placement& placement);
  void link(uint32_t slot);
  void unlink(uint32_t slot);
  void push_cells(uint32_t slot);
  void rehash(size_t bucket_count);
  template <class F>
  void for_each_bucket(const CellRange& cells, F&& f);
  void drop_pairs(ProxyId id);
  uint32_t bucket_of(int32_t x, int32_t y, int32_t z) const;
  CellRange cells_of(const Aabb& box) const;
  uint32_t next_stamp();
  void mark_changed(uint32_t slot);
  template <class F>
  void for_each_candidate(const Proxy& p, F&& f);

  CollisionSettings settings_;
  float inv_cell_ = 0.25f;
  std::vector<Proxy> proxies_;
  std::vector<uint32_t> free_slots_;
  std::vector<uint32_t> trigger_slots_;
  // Grid: per bucket a list of (proxy, cell) nodes drawn from one pool, so moving into new
  // cells reuses nodes instead of allocating.
  struct CellNode {
    uint32_t slot;
    uint32_t next;
  };
  static constexpr uint32_t kNil = UINT32_MAX;
  std::vector<uint32_t> bucket_heads_;
  std::vector<CellNode> nodes_;
  uint32_t free_nodes_ = kNil;
  size_t cell_entries_ = 0;
  std::vector<uint32_t> oversized_;
  std::vector<uint64_t> pairs_;    // (trigger id << 32 | other id), sorted
  std::vector<uint64_t> current_;  // scratch for step()
  std::vector<uint64_t> fresh_;    // scratch for step(): pairs of changed proxies
  std::vector<uint32_t> changed_;  // slots changed since the last step()
  std::vector<PairEvent> events_;
  uint32_t stamp_ = 0;
};

// Pointer state over colliders: hover enter/exit, press and release, click. Fed once a
// frame with the proxy under the pointer (from a ray cast) and the button edges.
struct PointerEvent {
  enum class Kind : uint8_t { Enter, Exit, Down, Up, Click };
  Kind kind;
  ProxyId proxy;
  bool operator==(const PointerEvent&) const = default;
};

class PointerTracker {
 public:
  // Replaces the contents of `out`. Order within a frame: exit of the old hover, enter of
  // the new, then the button. Down goes to the proxy under the pointer at the press; Up goes
  // to the proxy where the press began, wherever the pointer is now; Click follows Up only
  // when the release is over that same proxy. A press and release in the same frame are a
  // tap (press first) unless a press was already held, whose release then comes first.
  void frame(std::optional<ProxyId> hovered, bool pressed_this_frame, bool released_this_frame,
             std::vector<PointerEvent>& out);
  // The proxy was destroyed or disabled: it gets no Exit, Up or Click, and a later hover
  // over it is a fresh Enter.
  void forget(ProxyId id);

  std::optional<ProxyId> hovered() const { return hovered_; }
  std::optional<ProxyId> press_origin() const { return press_origin_; }
  bool pressing() const { return pressing_; }

 private:
  void release(std::vector<PointerEvent>& out);

  std::optional<ProxyId> hovered_;
  std::optional<ProxyId> press_origin_;
  bool pressing_ = false;
};

}  // namespace ob
