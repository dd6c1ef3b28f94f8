#pragma once
// Which triangles of the ground a still shadow can fall on, so that the rest
// is drawn without looking the still shadow map up: most of a base's ground
// lies in open sun, and that lookup is most of what its pixels cost.
//
// Seen along the sun, a caster shades only what lies behind it on the same
// line of light. So the casters are drawn into a coarse grid across the
// sun's view, each cell keeping the nearest depth along the sun that a caster
// has over it, and a triangle of ground is shaded only where some cell under
// it (or within a lookup's reach of it) holds something nearer than the
// triangle is there. The ground shades itself only through the faces it
// turns away from the sun: a ray from the ground towards the sun enters the
// ground again (if it does) through such a face. Rocks strewn on the ground
// shade themselves, so their sunlit faces are always looked up.
//
// All of it is conservative: a triangle called open is lit by the still map
// wherever it lies, so leaving its lookup out changes no pixel.
#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

namespace ob {

enum class SunReach : uint8_t {
  Shadowed,  // a still shadow may fall on it
  Open,      // in the sun, nothing still between: no lookup needed
  Away,      // every corner faces away from the sun: there is no sunlight to take away
};

// A thing standing in the sun: a run of its mesh's triangles (three indices
// each, from `first`), placed by `model`; without a mesh, the cube around
// `sphere` (world centre, radius).
struct ShadowMesh {
  const std::vector<glm::vec3>* positions = nullptr;
  const std::vector<uint32_t>* indices = nullptr;
  int first = 0, count = 0;
  glm::mat4 model{1.f};
  glm::vec4 sphere{0.f};
};

class ShadowReach {
 public:
  struct Triangle {
    glm::vec3 corner[3];  // wound so that (b - a) x (c - a) points out of the surface
    glm::vec3 normal[3];  // the corners' normals, as they are lit
    bool rock = false;    // part of a rock (a solid that may shade itself)
  };

  // Looks along `sun`, the direction sunlight travels (with no ground yet).
  void aim(glm::vec3 sun);
  // The ground's triangles, seen along `sun`.
  void build(const std::vector<Triangle>& triangles, glm::vec3 sun);
  // Each triangle's reach, with `things` standing in the sun (everything
  // else the still map holds).
  void classify(const std::vector<ShadowMesh>& things, std::vector<SunReach>& out);
  size_t size() const { return receivers_.size(); }
  // A point's place across the sun's view: where shadows fall is compared there.
  glm::vec2 across(glm::vec3 p) const { return {glm::dot(p, u_), glm::dot(p, v_)}; }

 private:
  // A triangle in the sun's view: x, y across, z the depth along the sun.
  struct Flat {
    glm::vec3 p[3];
    glm::vec2 lo, hi;
    float near = 0, far = 0;
    // Depth as a plane over x, y: z = d.x * x + d.y * y + d.z (valid unless edge-on).
    glm::vec3 plane{0.f};
    bool edge_on = true;
  };
  struct Receiver {
    Flat flat;
    SunReach own = SunReach::Open;  // with the ground and rocks alone
  };
  glm::vec3 along(glm::vec3 p) const { return {glm::dot(p, u_), glm::dot(p, v_), glm::dot(p, sun_)}; }
  Flat flatten(const glm::vec3 (&corner)[3]) const;
  void cells(glm::vec2 lo, glm::vec2 hi, int& x0, int& y0, int& x1, int& y1) const;
  // Draws a caster's face into `grid`: each cell keeps the nearest depth the face can have over it.
  void stamp(std::vector<float>& grid, const Flat& f) const;
  void stamp_mesh(std::vector<float>& grid, const ShadowMesh& m) const;
  // Whether something in `grid` may stand between the sun and the triangle.
  bool shaded(const std::vector<float>& grid, const Flat& f) const;

  glm::vec3 sun_{0, -1, 0}, u_{1, 0, 0}, v_{0, 0, 1};
  glm::vec2 origin_{0.f};
  float cell_ = 0.5f;
  int nx_ = 0, ny_ = 0;
  std::vector<Receiver> receivers_;
  std::vector<float> ground_;  // per cell: the nearest ground face turned from the sun, or rock
  std::vector<float> things_;  // per cell: the nearest still thing (scratch of classify)
};

}  // namespace ob
