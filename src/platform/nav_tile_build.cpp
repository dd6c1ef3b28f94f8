/*
 * Turns walkable boxes into tile cache layers with Recast. Planning runs once and fixes the
 * origin, tile counts and voxel settings that all tiles share. The builder then handles one tile
 * per call: it gathers the boxes near the tile, voxelizes them, filters and erodes the result, and
 * packs each layer for Detour. Its triangle buffers are reused from call to call, so one builder
 * must not run two tiles at once.
 */
#include "platform/nav_tile_build.hpp"

#include <DetourCommon.h>
#include <DetourNavMesh.h>

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

namespace ob {

namespace {

// These deleters pair each Recast object with its own free function, so every early return in
// build releases what it holds.
struct FreeHeightfield {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct FreeCompact {
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct FreeLayers {
  void operator()(rcHeightfieldLayerSet* p) const { rcFreeHeightfieldLayerSet(p); }
};

}  // namespace

NavGrid nav_plan_grid(std::span<const NavBox> walkable, const NavBuildSettings& s) {
  const float cs = s.cell_size, ch = s.cell_height;
  NavGrid grid;
  NavBounds& world = grid.bounds;
  world = nav_box_bounds(walkable[0]);
  float ground_top = world.max.y;
  // Below any real area, so the first box always sets ground_top, even one with no width.
  float widest_area = -1;
  for (const NavBox& box : walkable) {
    const NavBounds b = nav_box_bounds(box);
    world.min = glm::min(world.min, b.min);
    world.max = glm::max(world.max, b.max);
    const float area = (b.max.x - b.min.x) * (b.max.z - b.min.z);
    if (area > widest_area) widest_area = area, ground_top = b.max.y;
  }
  // Put the grid so that the top of the widest box (the main ground) lies just under a
  // cell boundary: its surface then lands on the mesh within 1% of a cell instead of
  // up to a whole cell above it.
  const float cells_below = std::ceil((ground_top - world.min.y) / ch) + 1;
  // With ch 0.2, a ground top at 0 and a lowest point at -0.5, cells_below is 3 + 1 = 4 and the
  // floor moves to -0.798. The extra cell keeps the floor below the lowest box despite the 0.01
  // shift.
  world.min.y = ground_top - (cells_below - 0.01f) * ch;
  world.max.y += s.agent_height;

  const int ts = s.tile_size;
  const double cells_x = std::ceil((world.max.x - world.min.x) / cs);
  const double cells_z = std::ceil((world.max.z - world.min.z) / cs);
  // Clamped: the caller refuses grids this large anyway.
  grid.tiles_x = static_cast<int>(std::clamp(std::ceil(cells_x / ts), 1.0, 1e6));
  grid.tiles_z = static_cast<int>(std::clamp(std::ceil(cells_z / ts), 1.0, 1e6));
  grid.tile_world = static_cast<float>(ts) * cs;

  rcConfig& c = grid.config;
  c.cs = cs;
  c.ch = ch;
  c.walkableSlopeAngle = s.agent_max_slope;
  // Height and radius round up and climb rounds down, so voxels never grant more than the agent
  // can do: at ch 0.25, a height of 1.8 becomes 8 cells and a climb of 0.4 becomes 1.
  c.walkableHeight = std::max(3, static_cast<int>(std::ceil(s.agent_height / ch)));
  c.walkableClimb = static_cast<int>(std::floor(s.agent_max_climb / ch));
  c.walkableRadius = static_cast<int>(std::ceil(s.agent_radius / cs));
  c.maxEdgeLen = static_cast<int>(12.f / cs);
  c.maxSimplificationError = kNavEdgeMaxError;
  c.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  c.tileSize = ts;
  // Erosion also eats inward from the edge of the voxel field. A margin wider than the radius
  // absorbs that, so neighbouring tiles still meet. The settings check in navigation.cpp repeats
  // this formula and must change with it.
  c.borderSize = c.walkableRadius + 3;
  c.width = ts + c.borderSize * 2;
  c.height = ts + c.borderSize * 2;
  c.bmin[1] = world.min.y;
  c.bmax[1] = world.max.y;
  return grid;
}

// Keeps a view of the boxes and a reference to the grid, so both must outlive the builder.
NavTileBuilder::NavTileBuilder(std::span<const NavBox> walkable, const NavGrid& grid)
    : walkable_(walkable), grid_(grid) {
  for (const NavBox& box : walkable) box_bounds_.push_back(nav_box_bounds(box));
}

bool NavTileBuilder::build(int tx, int ty, std::vector<NavTileLayer>& out) {
  rcConfig c = grid_.config;
  const glm::vec3 origin = grid_.bounds.min;
  const float border = static_cast<float>(c.borderSize) * c.cs;
  // With 20 cells of 0.5 and a border of 5 cells, tile 1 spans 7.5 to 22.5 from the origin,
  // matching the 30 cells of c.width.
  c.bmin[0] = origin.x + static_cast<float>(tx) * grid_.tile_world - border;
  c.bmin[2] = origin.z + static_cast<float>(ty) * grid_.tile_world - border;
  c.bmax[0] = origin.x + static_cast<float>(tx + 1) * grid_.tile_world + border;
  c.bmax[2] = origin.z + static_cast<float>(ty + 1) * grid_.tile_world + border;

  verts_.clear();
  tris_.clear();
  for (size_t i = 0; i < walkable_.size(); ++i) {
    const NavBounds& b = box_bounds_[i];
    // Height needs no test, since the grid covers every box vertically.
    if (b.max.x < c.bmin[0] || b.min.x > c.bmax[0] || b.max.z < c.bmin[2] || b.min.z > c.bmax[2]) continue;
    nav_append_box_triangles(walkable_[i], verts_, tris_);
  }
  if (tris_.empty()) return true;
  const int nverts = static_cast<int>(verts_.size() / 3);
  const int ntris = static_cast<int>(tris_.size() / 3);
  // Recast only marks triangles that are flat enough and leaves the others untouched, so they must
  // start as unwalkable.
  areas_.assign(static_cast<size_t>(ntris), RC_NULL_AREA);

  std::unique_ptr<rcHeightfield, FreeHeightfield> hf(rcAllocHeightfield());
  if (!hf || !rcCreateHeightfield(&ctx_, *hf, c.width, c.height, c.bmin, c.bmax, c.cs, c.ch)) return false;
  rcMarkWalkableTriangles(&ctx_, c.walkableSlopeAngle, verts_.data(), nverts, tris_.data(), ntris, areas_.data());
  if (!rcRasterizeTriangles(&ctx_, verts_.data(), nverts, tris_.data(), areas_.data(), ntris, *hf, c.walkableClimb))
    return false;
  // Must precede the ledge filter, because it can make spans walkable again and would undo that
  // filter's work.
  rcFilterLowHangingWalkableObstacles(&ctx_, c.walkableClimb, *hf);
  rcFilterLedgeSpans(&ctx_, c.walkableHeight, c.walkableClimb, *hf);
  rcFilterWalkableLowHeightSpans(&ctx_, c.walkableHeight, *hf);

  std::unique_ptr<rcCompactHeightfield, FreeCompact> chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx_, c.walkableHeight, c.walkableClimb, *hf, *chf)) return false;
  // The compact field replaces it, so freeing it here lowers peak memory.
  hf.reset();
  if (!rcErodeWalkableArea(&ctx_, c.walkableRadius, *chf)) return false;
  std::unique_ptr<rcHeightfieldLayerSet, FreeLayers> lset(rcAllocHeightfieldLayerSet());
  if (!lset || !rcBuildHeightfieldLayers(&ctx_, *chf, c.borderSize, c.walkableHeight, *lset)) return false;

  for (int i = 0; i < lset->nlayers; ++i) {
    const rcHeightfieldLayer& layer = lset->layers[i];
    dtTileCacheLayerHeader header{};
    header.magic = DT_TILECACHE_MAGIC;
    header.version = DT_TILECACHE_VERSION;
    header.tx = tx;
    header.ty = ty;
    // Surfaces stacked in one tile, such as a bridge over ground, share tx and ty and differ only
    // here.
    header.tlayer = i;
    dtVcopy(header.bmin, layer.bmin);
    dtVcopy(header.bmax, layer.bmax);
    // The byte casts fit because the settings check caps the tile plus its borders at 255 cells.
    header.width = static_cast<unsigned char>(layer.width);
    header.height = static_cast<unsigned char>(layer.height);
    header.minx = static_cast<unsigned char>(layer.minx);
    header.maxx = static_cast<unsigned char>(layer.maxx);
    header.miny = static_cast<unsigned char>(layer.miny);
    header.maxy = static_cast<unsigned char>(layer.maxy);
    header.hmin = static_cast<unsigned short>(layer.hmin);
    header.hmax = static_cast<unsigned short>(layer.hmax);
    unsigned char* data = nullptr;
    int size = 0;
    if (dtStatusFailed(
            dtBuildTileCacheLayer(&compressor_, &header, layer.heights, layer.areas, layer.cons, &data, &size)))
      return false;
    out.push_back({std::unique_ptr<unsigned char, NavDetourFree>(data), size});
  }
  return true;
}

}  // namespace ob
