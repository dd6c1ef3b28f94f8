#pragma once
// What to draw into the still shadow map this frame, so that a frame draws
// only what changed there and never the whole map at once while playing:
// - a new world draws the map whole, with everything in it taken as still;
// - a thing that settles later is added on its own, over what is there;
// - a thing that moves or leaves has the square of the map under it cleared
//   and redrawn with whatever else stands there;
// - when the view moves past its fitted window, the map for the new window is
//   drawn in bands over the next frames into a second map while the first
//   stays in use, and taken once it is whole (at once when the view has left
//   the old window).
// Plain data in and out: the renderer draws what the plan says.
#include <glm/glm.hpp>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ob {

// A light-space window: the sun's view, the square [lo, hi] of it that a map
// covers and the depth range along the sun (near, far).
struct ShadowWindow {
  glm::mat4 light_view{1.f};
  glm::vec2 lo{0.f}, hi{0.f};
  glm::vec2 depth{0.f, 1.f};
  bool operator==(const ShadowWindow&) const = default;
  // The light-space window as a projection (world -> clip).
  glm::mat4 view_proj() const;
};

struct ShadowCaster {
  enum class Kind { Scenery, Object, Effect };
  Kind kind = Kind::Object;
  uint64_t key = 0;       // the same thing from frame to frame (objects)
  glm::mat4 model{1.f};   // where it stands: a change is a move
  uint64_t pose = 0;      // its parts' pose, hashed: a change is a move too
  glm::vec4 sphere{0.f};  // world centre and radius
};

// Texels [x0, x1) x [y0, y1) of a map, y from its first row.
struct TexelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  long area() const { return empty() ? 0 : static_cast<long>(x1 - x0) * (y1 - y0); }
  bool operator==(const TexelRect&) const = default;
};

// The draws into one map, in this order: each rect cleared and its casters
// drawn inside it, then the added casters over the whole map.
struct MapDraws {
  struct Region {
    TexelRect rect;
    std::vector<int> casters;  // indices into the frame's casters
  };
  ShadowWindow window;
  std::vector<Region> regions;
  std::vector<int> added;
  bool any() const { return !regions.empty() || !added.empty(); }
};

struct ShadowPlan {
  MapDraws still;  // the map in use as the frame starts
  MapDraws next;   // the map being drawn for a new window (while `next_on`)
  bool next_on = false;
  bool swap = false;          // after drawing, the next map is the one in use
  std::vector<int> moving;    // casters for the moving map, drawn every frame
  // Why the map in use was drawn whole: "new" (a new world or sun), "most"
  // (the changes covered most of it), "" (it was not).
  const char* whole = "";
  int bands = 0;              // bands of the next map drawn this frame
};

class StillShadowCache {
 public:
  // Frames a thing must keep its place before its shadow joins the map.
  static constexpr int kStillFrames = 20;

  // `size`: texels on a side of each map; a new window is drawn in `bands`.
  explicit StillShadowCache(int size, int bands = 8) : size_(size), bands_(bands) {}

  // A new world: nothing is known, the next plan draws everything.
  void reset();
  // `fitted`: the window the view asks for; `view_lo`, `view_hi`: what the
  // view shows, in light space (the map in use must hold it).
  ShadowPlan plan(const ShadowWindow& fitted, glm::vec2 view_lo, glm::vec2 view_hi,
                  const std::vector<ShadowCaster>& casters);
  // The window of the map in use, after the last plan.
  const ShadowWindow& window() const { return window_; }
  int size() const { return size_; }

  // The texels of `w` a sphere's shadow can fall on, a little wider for the
  // filter and the slope bias; clipped to the map.
  TexelRect texels(const ShadowWindow& w, glm::vec4 sphere) const;

 private:
  struct Entry {
    glm::mat4 model{0.f};
    uint64_t pose = 0;
    glm::vec4 sphere{0.f};
    int frames = 0;
    bool cached = false;  // drawn into the maps
  };
  // Regions to redraw in a map for the spheres that left it, each with the
  // still casters that overlap it; false when they cover most of the map.
  bool regions(const ShadowWindow& w, const std::vector<glm::vec4>& dirty, int rows_drawn,
               const std::vector<ShadowCaster>& casters, const std::vector<int>& still,
               std::vector<MapDraws::Region>& out) const;
  void whole(const ShadowWindow& w, TexelRect rect, const std::vector<ShadowCaster>& casters,
             const std::vector<int>& still, std::vector<MapDraws::Region>& out) const;
  bool holds(const ShadowWindow& w, glm::vec2 lo, glm::vec2 hi) const;

  int size_, bands_;
  bool valid_ = false;
  bool first_ = true;  // the first plan of a world: everything is still
  ShadowWindow window_;
  bool next_on_ = false;
  ShadowWindow next_;
  int next_bands_ = 0;  // bands of the next map drawn so far
  std::unordered_map<uint64_t, Entry> entries_;
  std::unordered_set<uint64_t> movers_;  // things seen moving: never cached
};

}  // namespace ob
