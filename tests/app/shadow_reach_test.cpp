// Which triangles of the ground a still shadow can reach: the ground in open
// sun is found so (and its lookup left out), and nothing a shadow does fall
// on is, whatever casts it: a thing standing on the ground, the ground's own
// ridge, a rock. Checked against shadows worked out by casting a ray towards
// the sun from points all over each triangle.
#include "app/shadow_reach.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace ob {
namespace {

const glm::vec3 kSun = glm::normalize(glm::vec3(0.45f, -1.0f, 0.35f));

// A height field on a grid of 2 m cells over [-20, 20]^2, two triangles a
// cell, wound so that they face up.
std::vector<ShadowReach::Triangle> field(const std::function<float(float, float)>& h) {
  std::vector<ShadowReach::Triangle> out;
  auto at = [&](int i, int k) {
    const float x = -20.f + 2.f * static_cast<float>(i), z = -20.f + 2.f * static_cast<float>(k);
    return glm::vec3(x, h(x, z), z);
  };
  auto tri = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    glm::vec3 n = glm::cross(b - a, c - a);
    if (n.y < 0) {
      std::swap(b, c);
      n = -n;
    }
    ShadowReach::Triangle t;
    t.corner[0] = a;
    t.corner[1] = b;
    t.corner[2] = c;
    for (auto& m : t.normal) m = glm::normalize(n);
    out.push_back(t);
  };
  for (int k = 0; k < 20; ++k)
    for (int i = 0; i < 20; ++i) {
      tri(at(i, k), at(i, k + 1), at(i + 1, k));
      tri(at(i + 1, k), at(i, k + 1), at(i + 1, k + 1));
    }
  return out;
}

// A box's twelve triangles, as a mesh in its own space.
struct BoxMesh {
  std::vector<glm::vec3> positions;
  std::vector<uint32_t> indices;
  BoxMesh(glm::vec3 lo, glm::vec3 hi) {
    for (int i = 0; i < 8; ++i)
      positions.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    const uint32_t faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const auto& q : faces) indices.insert(indices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
  }
  ShadowMesh at(glm::vec3 where) const {
    ShadowMesh m;
    m.positions = &positions;
    m.indices = &indices;
    m.count = static_cast<int>(indices.size());
    m.model[3] = glm::vec4(where, 1.f);
    return m;
  }
};

// Whether a ray from p towards the sun meets a triangle (Moller-Trumbore).
bool meets(glm::vec3 p, const glm::vec3 (&c)[3]) {
  const glm::vec3 d = -kSun;
  const glm::vec3 e1 = c[1] - c[0], e2 = c[2] - c[0];
  const glm::vec3 q = glm::cross(d, e2);
  const float det = glm::dot(e1, q);
  if (std::abs(det) < 1e-9f) return false;
  const glm::vec3 s = p - c[0];
  const float u = glm::dot(s, q) / det;
  if (u < 0 || u > 1) return false;
  const glm::vec3 r = glm::cross(s, e1);
  const float v = glm::dot(d, r) / det;
  if (v < 0 || u + v > 1) return false;
  return glm::dot(e2, r) / det > 1e-3f;
}

// Points over a triangle, in its plane, a little above it.
std::vector<glm::vec3> samples(const ShadowReach::Triangle& t) {
  std::vector<glm::vec3> out;
  const glm::vec3 n = glm::normalize(glm::cross(t.corner[1] - t.corner[0], t.corner[2] - t.corner[0]));
  for (int a = 0; a <= 6; ++a)
    for (int b = 0; a + b <= 6; ++b) {
      const float u = static_cast<float>(a) / 6.f, v = static_cast<float>(b) / 6.f;
      out.push_back(t.corner[0] + u * (t.corner[1] - t.corner[0]) + v * (t.corner[2] - t.corner[0]) + n * 1e-3f);
    }
  return out;
}

// Every triangle called open has no point in shadow of `casters`; returns
// how many are open.
int check_open(const std::vector<ShadowReach::Triangle>& ground, const std::vector<SunReach>& reach,
               const std::vector<std::array<glm::vec3, 3>>& casters) {
  int open = 0;
  for (size_t i = 0; i < ground.size(); ++i) {
    if (reach[i] != SunReach::Open) continue;
    ++open;
    for (const glm::vec3& p : samples(ground[i]))
      for (const auto& c : casters) {
        const glm::vec3 tri[3] = {c[0], c[1], c[2]};
        EXPECT_FALSE(meets(p, tri)) << "triangle " << i << " is called open but lies in a shadow";
      }
  }
  return open;
}

std::vector<std::array<glm::vec3, 3>> triangles_of(const std::vector<ShadowReach::Triangle>& ground) {
  std::vector<std::array<glm::vec3, 3>> out;
  for (const auto& t : ground) out.push_back({t.corner[0], t.corner[1], t.corner[2]});
  return out;
}

std::vector<std::array<glm::vec3, 3>> triangles_of(const BoxMesh& b, glm::vec3 where) {
  std::vector<std::array<glm::vec3, 3>> out;
  for (size_t i = 0; i + 2 < b.indices.size(); i += 3)
    out.push_back({b.positions[b.indices[i]] + where, b.positions[b.indices[i + 1]] + where,
                   b.positions[b.indices[i + 2]] + where});
  return out;
}

TEST(ShadowReach, FlatGroundInTheSunIsOpenAndOnlyAThingsShadowIsLookedUp) {
  const auto ground = field([](float, float) { return 0.f; });
  ShadowReach reach;
  reach.build(ground, kSun);
  std::vector<SunReach> out;
  reach.classify({}, out);
  ASSERT_EQ(out.size(), ground.size());
  for (SunReach r : out) EXPECT_EQ(r, SunReach::Open);

  // A 2 m cube on the ground, a flat plate lying on it and a thin slab
  // held just above it (its shadow lies close behind it along the sun).
  const BoxMesh cube({-1, 0, -1}, {1, 2, 1});
  const BoxMesh plate({-3, 0, -3}, {3, 0.05f, 3});
  const BoxMesh slab({-2, 0.2f, -2}, {2, 0.25f, 2});
  reach.classify({cube.at({0, 0, 0}), plate.at({10, 0, 10}), slab.at({-10, 0, -10})}, out);
  auto casters = triangles_of(cube, {0, 0, 0});
  for (const auto& t : triangles_of(plate, {10, 0, 10})) casters.push_back(t);
  for (const auto& t : triangles_of(slab, {-10, 0, -10})) casters.push_back(t);
  const int open = check_open(ground, out, casters);
  // The cube's shadow falls within a few metres of it: all the rest is open.
  EXPECT_GT(open, static_cast<int>(ground.size()) * 3 / 4);
  // The ground right beside the cube, away from the sun, is in its shadow.
  int shadowed_near = 0;
  for (size_t i = 0; i < ground.size(); ++i) {
    const glm::vec3 mid = (ground[i].corner[0] + ground[i].corner[1] + ground[i].corner[2]) / 3.f;
    if (glm::length(glm::vec2(mid.x, mid.z) - glm::vec2(1.8f, 1.4f)) < 1.f) shadowed_near += out[i] == SunReach::Shadowed;
  }
  EXPECT_GT(shadowed_near, 0);
}

TEST(ShadowReach, ARidgeShadesTheGroundBehindItAndItsDarkSideNeedsNoLookup) {
  // A steep ridge across the field: its far side faces away from the sun,
  // and the ground behind it lies in its shadow.
  const auto ground = field([](float x, float z) {
    const float d = x * 0.8f + z * 0.6f;
    return 10.f * std::exp(-d * d / 12.f);
  });
  ShadowReach reach;
  reach.build(ground, kSun);
  std::vector<SunReach> out;
  reach.classify({}, out);
  const int open = check_open(ground, out, triangles_of(ground));
  EXPECT_GT(open, static_cast<int>(ground.size()) / 2);
  int away = 0, shadowed = 0;
  for (size_t i = 0; i < ground.size(); ++i) {
    if (out[i] == SunReach::Away) {
      ++away;
      for (const glm::vec3& n : ground[i].normal) EXPECT_LE(glm::dot(n, -kSun), 0.f);
    }
    shadowed += out[i] == SunReach::Shadowed;
  }
  EXPECT_GT(away, 0) << "the ridge's far side faces away from the sun";
  EXPECT_GT(shadowed, 0) << "the ground behind the ridge is shaded by it";
}

TEST(ShadowReach, ARocksSunlitFacesAreLookedUpAndItsShadowReachesTheGround) {
  auto ground = field([](float, float) { return 0.f; });
  const size_t flat = ground.size();
  // A rock: a box's faces among the ground's triangles, wound outwards.
  const BoxMesh rock({-1, 0, -1}, {1, 1.5f, 1});
  for (size_t i = 0; i + 2 < rock.indices.size(); i += 3) {
    ShadowReach::Triangle t;
    for (int k = 0; k < 3; ++k) t.corner[k] = rock.positions[rock.indices[i + static_cast<size_t>(k)]] + glm::vec3(5, 0, -5);
    glm::vec3 n = glm::normalize(glm::cross(t.corner[1] - t.corner[0], t.corner[2] - t.corner[0]));
    if (glm::dot(n, t.corner[0] - glm::vec3(5, 0.75f, -5)) < 0) {  // outwards
      n = -n;
      std::swap(t.corner[1], t.corner[2]);
    }
    for (auto& m : t.normal) m = n;
    t.rock = true;
    ground.push_back(t);
  }
  ShadowReach reach;
  reach.build(ground, kSun);
  std::vector<SunReach> out;
  reach.classify({}, out);
  check_open(ground, out, triangles_of(rock, {5, 0, -5}));
  for (size_t i = flat; i < ground.size(); ++i) EXPECT_NE(out[i], SunReach::Open) << "a rock's face";
  int open = 0;
  for (size_t i = 0; i < flat; ++i) open += out[i] == SunReach::Open;
  EXPECT_GT(open, static_cast<int>(flat) * 3 / 4);
  EXPECT_LT(open, static_cast<int>(flat));
}

}  // namespace
}  // namespace ob
