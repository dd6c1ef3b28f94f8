/*
 * Builds the ground surface around a level's walkable pads, and the rocks strewn over it.
 * flat_areas() reduces walkable box colliders to rectangles with a top height, terrain_height()
 * turns any (x, z) point into a height from those rectangles, and build_terrain() samples it on a
 * grid, colours the triangles and places the scatter. Randomness comes from a hash of integers and
 * the environment's seed, so the same world gives the same terrain and separate calls agree
 * without shared state.
 */
#include "app/terrain.hpp"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ob {

namespace {

constexpr float kMargin = 34.f;  // how far the surface reaches past the ground
constexpr float kCell = 2.f;
constexpr float kPadding = 1.f;  // flat ground just past the walkable edge

// Unsigned arithmetic wraps on overflow, and the casts make negative coordinates well defined too.
uint32_t hash(int x, int z, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(z) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Keeps the low 16 bits, so the result runs from 0 to 1 with both ends possible.
float lattice(int x, int z, uint32_t seed) { return static_cast<float>(hash(x, z, seed) & 0xffff) / 65535.f; }

// Blends the four lattice values around p with a smoothstep weight, so slopes match across cell
// borders: f = 0.25 gives u = 0.0625 * 2.5 = 0.156. Floor, not truncation, keeps f within 0 to 1
// for negative p.
float value_noise(glm::vec2 p, uint32_t seed) {
  const glm::vec2 i = glm::floor(p), f = p - i;
  const glm::vec2 u = f * f * (3.f - 2.f * f);
  const int x = static_cast<int>(i.x), z = static_cast<int>(i.y);
  const float a = lattice(x, z, seed), b = lattice(x + 1, z, seed), c = lattice(x, z + 1, seed),
              d = lattice(x + 1, z + 1, seed);
  return glm::mix(glm::mix(a, b, u.x), glm::mix(c, d, u.x), u.y);
}

// Four octaves weighing 0.5, 0.25, 0.125 and 0.0625, so the sum stays between 0 and 0.9375. Each
// octave takes another seed, so they do not repeat one pattern.
float fbm(glm::vec2 p, uint32_t seed) {
  float sum = 0, amp = 0.5f;
  for (int o = 0; o < 4; ++o) {
    sum += amp * value_noise(p, seed + static_cast<uint32_t>(o) * 17u);
    p *= 2.03f;
    amp *= 0.5f;
  }
  return sum;
}

// Zero anywhere inside the padded rectangle, otherwise the straight distance to it. With hi.x =
// 10, a point level with the pad at x = 14 is 3 away, not 4.
float distance_to(const FlatArea& a, glm::vec2 p) {
  const glm::vec2 lo = a.lo - kPadding, hi = a.hi + kPadding;
  const glm::vec2 d = glm::max(glm::max(lo - p, p - hi), glm::vec2(0.f));
  return glm::length(d);
}

struct Crater {
  glm::vec2 center;
  float radius;
};

// Depends only on the areas and the seed, so each call returns the same craters. A candidate is
// kept when its bowl clears every padded area by more than 1.5.
std::vector<Crater> craters(const std::vector<FlatArea>& areas, const Environment& env) {
  std::vector<Crater> out;
  if (areas.empty()) return out;
  glm::vec2 lo(1e9f), hi(-1e9f);
  for (auto& a : areas) {
    lo = glm::min(lo, a.lo);
    hi = glm::max(hi, a.hi);
  }
  lo -= kMargin * 0.6f;
  hi += kMargin * 0.6f;
  // The cap on tries ends the loop even when pads leave little room for craters.
  for (int i = 0; i < 60 && out.size() < 14; ++i) {
    // The second lattice argument picks a separate random stream: 1 and 2 for the position, 3 for
    // the radius (2.5 to 7.5).
    const glm::vec2 c = glm::mix(lo, hi, glm::vec2(lattice(i, 1, env.seed), lattice(i, 2, env.seed)));
    const float r = 2.5f + 5.f * lattice(i, 3, env.seed);
    bool clear = true;
    for (auto& a : areas) clear = clear && distance_to(a, c) > r + 1.5f;
    if (clear) out.push_back({c, r});
  }
  return out;
}

}  // namespace

std::vector<FlatArea> flat_areas(const World& w) {
  std::vector<FlatArea> out;
  for (const auto& obj : w.objects()) {
    const GameObject& o = *obj;
    if (!o.nav.walkable || o.visual || o.colliders.empty() || o.is_template()) continue;
    const ColliderDesc& c = o.colliders.front();
    if (c.shape != ColliderDesc::Shape::Box) continue;
    // Only the first collider counts. A box 1 high centred at y = -0.5 gives a top of 0.
    const glm::vec3 s = c.size * o.world_scale();
    const glm::vec3 center = o.world_position() + o.world_rotation() * (c.center * o.world_scale());
    out.push_back({glm::vec2(center.x, center.z) - glm::vec2(s.x, s.z) * 0.5f,
                   glm::vec2(center.x, center.z) + glm::vec2(s.x, s.z) * 0.5f, center.y + s.y * 0.5f});
  }
  return out;
}

float terrain_height(const std::vector<FlatArea>& areas, const Environment& env, glm::vec2 p) {
  if (areas.empty()) return 0;
  float best = 1e9f;
  float top = areas.front().top;
  // The nearest area decides the reference height; on a tie, as where pads overlap, the earlier
  // one in the list wins.
  for (auto& a : areas) {
    const float d = distance_to(a, p);
    if (d < best) {
      best = d;
      top = a.top;
    }
  }
  if (best <= 0) return top;
  const float d = best;
  // A lip around the pad, then slopes that steepen into the void.
  const float rim = 0.7f * std::exp(-((d - 3.f) * (d - 3.f)) / 3.f);
  // The guard also keeps pow() from a negative base, which would give NaN. At d = 15 the ground
  // has dropped by 10^1.45 * 0.32, about 9.
  const float fall = d > 5.f ? std::pow(d - 5.f, 1.45f) * 0.32f : 0.f;
  const float rough = (fbm(p * 0.12f, env.seed) - 0.5f) * (0.6f + 0.12f * d) * std::min(d / 3.f, 1.f);
  // Crests form where the noise passes 0.5 and fade on both sides. Like the roughness, they grow
  // from nothing at the pad's edge.
  const float ridge = (1.f - std::abs(2.f * fbm(p * 0.05f + 7.f, env.seed + 5u) - 1.f)) * 1.4f * std::min(d / 6.f, 1.f);
  float h = top - 0.15f + rim + ridge + rough - fall;
  for (const Crater& c : craters(areas, env)) {
    // Measured in crater radii. A radius of 5 gives a bowl 1.5 deep at the centre and a lip 0.6
    // high at r = 1, which has all but vanished by the 1.6 cut-off.
    const float r = glm::length(p - c.center) / c.radius;
    // A bowl and its raised lip.
    if (r < 1.6f) h += c.radius * (r < 1.f ? -0.3f * (1.f - r * r) : 0.f) + 0.12f * c.radius * std::exp(-(r - 1.f) * (r - 1.f) / 0.05f);
  }
  if (env.lake) {
    // The frozen lake: low ground among the fields fills up to one level.
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (auto& a : areas) {
      lo = glm::min(lo, a.lo);
      hi = glm::max(hi, a.hi);
    }
    // The 0.9 drop is repeated in build_terrain(), which recognises lake triangles by it; change
    // both together.
    if (p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y) h = std::max(h, top - 0.9f);
  }
  // Never above the walkable top right at its edge, so nothing on the ground is buried.
  if (d < 1.f) h = std::min(h, top - 0.02f);
  return h;
}

TerrainMesh build_terrain(const World& w) {
  TerrainMesh out;
  const Environment& env = w.environment();
  if (env.terrain == "none") return out;
  const auto areas = flat_areas(w);
  if (areas.empty()) return out;
  glm::vec2 lo(1e9f), hi(-1e9f);
  for (auto& a : areas) {
    lo = glm::min(lo, a.lo);
    hi = glm::max(hi, a.hi);
  }
  // Bounds round outward to whole cells, so the divisions below come out exact: a pad edge at -13
  // gives -47, then -48.
  lo = glm::floor((lo - kMargin) / kCell) * kCell;
  hi = glm::ceil((hi + kMargin) / kCell) * kCell;
  const int nx = static_cast<int>((hi.x - lo.x) / kCell), nz = static_cast<int>((hi.y - lo.y) / kCell);
  std::vector<float> heights(static_cast<size_t>((nx + 1) * (nz + 1)));
  auto at = [&](int i, int k) -> float& { return heights[static_cast<size_t>(k * (nx + 1) + i)]; };
  // Grid points snap to the pads' edges so that flat ground ends exactly there.
  auto point = [&](int i, int k) { return lo + glm::vec2(i, k) * kCell; };
  for (int k = 0; k <= nz; ++k)
    for (int i = 0; i <= nx; ++i) at(i, k) = terrain_height(areas, env, point(i, k));

  const glm::vec3 pad(env.pad), slope(env.slope), deep(env.deep), lake(env.lake_color);
  const float top = areas.front().top;

  auto model = std::make_shared<Model>();
  model->name = "terrain";
  ModelPart part;
  part.name = "ground";
  // Each triangle gets its own three vertices, so its normal and colour stay flat across the face.
  auto tri = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    glm::vec3 n = glm::cross(b - a, c - a);
    if (n.y < 0) {
      std::swap(b, c);
      n = -n;
    }
    n = glm::normalize(n);
    const glm::vec3 mid = (a + b + c) / 3.f;
    const float flat = std::max(std::max(a.y, b.y), c.y) - std::min(std::min(a.y, b.y), c.y) < 0.01f;
    // Patches of lighter and darker ground (pale ground needs more, or its pads read as one sheet).
    const float vary = env.variation;
    const float jitter = 1.f - vary * 0.5f + vary * fbm(glm::vec2(mid.x, mid.z) * 0.3f, env.seed + 3u);
    // Off the pads and the lake, depth and steepness both push the colour towards deep: 7 below
    // the top with n.y = 0.75 gives 0.5 + 0.2 = 0.7.
    glm::vec3 col;
    if (flat && std::abs(mid.y - top) < 0.05f) col = pad;
    else if (env.lake && flat && std::abs(mid.y - (top - 0.9f)) < 0.05f) col = lake;
    else col = glm::mix(slope, deep, std::clamp((top - mid.y) / 14.f + (1.f - n.y) * 0.8f, 0.f, 1.f));
    col *= jitter;
    const uint32_t base = static_cast<uint32_t>(part.vertices.size());
    for (const glm::vec3& p : {a, b, c}) part.vertices.push_back({p, n, col, 0.f});
    // The scene's winding: (b - a) x (c - a) points out of the surface (up).
    part.indices.insert(part.indices.end(), {base, base + 1, base + 2});
  };
  for (int k = 0; k < nz; ++k)
    for (int i = 0; i < nx; ++i) {
      auto v = [&](int di, int dk) {
        const glm::vec2 p = point(i + di, k + dk);
        return glm::vec3(p.x, at(i + di, k + dk), p.y);
      };
      // Alternate the diagonal for a less regular look.
      if ((i + k) & 1) {
        tri(v(0, 0), v(1, 1), v(1, 0));
        tri(v(0, 0), v(0, 1), v(1, 1));
      } else {
        tri(v(0, 0), v(0, 1), v(1, 0));
        tri(v(1, 0), v(0, 1), v(1, 1));
      }
    }
  model->lo = glm::vec3(lo.x, -100.f, lo.y);
  model->hi = glm::vec3(hi.x, 10.f, hi.y);
  model->parts.push_back(std::move(part));
  out.model = model;

  // Rocks on the slopes, never on the walkable ground.
  const auto& kinds = env.scatter;
  // The test for empty kinds also protects the modulo below from a zero divisor.
  for (int n = 0; n < 400 && !kinds.empty() && out.scatter.size() < 90; ++n) {
    const glm::vec2 p = glm::mix(lo, hi, glm::vec2(lattice(n, 11, env.seed), lattice(n, 12, env.seed)));
    float d = 1e9f;
    for (auto& a : areas) d = std::min(d, distance_to(a, p));
    if (d < 1.5f || d > 22.f) continue;
    Scatter s;
    s.model = kinds[hash(n, 13, env.seed) % kinds.size()];
    s.position = glm::vec3(p.x, terrain_height(areas, env, p) - 0.1f, p.y);
    s.yaw = lattice(n, 14, env.seed) * 360.f;
    // Ranges from 0.9 to 2.3, but the larger sizes need distance: at d = 4 the limit is 1.6.
    s.scale = 0.6f + 1.4f * lattice(n, 15, env.seed) * std::min(d / 8.f, 1.f) + 0.3f;
    out.scatter.push_back(s);
  }
  return out;
}

}  // namespace ob
