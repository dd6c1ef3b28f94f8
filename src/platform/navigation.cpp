#include "platform/navigation.hpp"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>

#include <glm/common.hpp>
#include <glm/trigonometric.hpp>

#include "platform/nav_geometry.hpp"
#include "platform/nav_tile_build.hpp"

namespace ob {

namespace {

constexpr unsigned short kWalkFlag = 1;
constexpr int kMaxPathPolys = 1024;
constexpr int kMaxCorners = 256;
constexpr int kMaxQueryNodes = 4096;
constexpr size_t kMaxSurfaceVisits = 32;
// Wall and portal pieces of one polygon: its edges, tile border edges split by links.
constexpr int kMaxSlideSegments = 128;
// Tile cache slots; a large or rotated obstacle takes several.
constexpr int kMaxObstaclePieces = 1024;
// One tile cache update takes at most 64 requests and rebuilds at most 64 tiles
// (more are silently dropped), so changes are fed to it in batches within both.
constexpr int kRequestsPerBatch = 64;
constexpr int kTilesPerBatch = 64;
// Keeps enough bits for polygons (1024 per tile) and salt in a 32-bit polygon ref.
constexpr int kMaxTileLayers = 4096;

// Every walkable polygon gets the one flag the query filter asks for.
struct WalkFlags final : dtTileCacheMeshProcess {
  void process(dtNavMeshCreateParams* params, unsigned char* areas, unsigned short* flags) override {
    for (int i = 0; i < params->polyCount; ++i)
      flags[i] = areas[i] == DT_TILECACHE_WALKABLE_AREA ? kWalkFlag : 0;
    params->offMeshConCount = 0;
  }
};

struct FreeTileCache {
  void operator()(dtTileCache* p) const { dtFreeTileCache(p); }
};
struct FreeNavMesh {
  void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
};
struct FreeQuery {
  void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
};

const float* ptr(const glm::vec3& v) { return &v.x; }
float* ptr(glm::vec3& v) { return &v.x; }

bool positive(float v) { return std::isfinite(v) && v > 0; }

// The cells an obstacle piece rebuilds, found exactly as the tile cache finds them.
struct Touched {
  std::array<dtCompressedTileRef, DT_MAX_TOUCHED_TILES> tiles{};
  int count = 0;
};

struct Piece {
  NavBox box;  // already widened; yaw 0 means an axis-aligned box
  bool aligned = true;
  Touched touched;
  dtObstacleRef ref = 0;  // set once handed to the tile cache
};

struct Change {
  bool add = true;
  NavWorld::ObstacleId id = 0;  // add: owner of the piece
  size_t piece = 0;
  dtObstacleRef ref = 0;  // remove: the tile cache obstacle
  Touched touched;
};

void piece_bounds(const NavBox& box, bool aligned, float* bmin, float* bmax) {
  // Same expressions as dtTileCache::getObstacleBounds, so the counts agree.
  const float* c = ptr(box.center);
  const float* h = ptr(box.half_extents);
  if (aligned) {
    for (int i = 0; i < 3; ++i) {
      bmin[i] = c[i] - h[i];
      bmax[i] = c[i] + h[i];
    }
    return;
  }
  const float maxr = 1.41f * dtMax(h[0], h[2]);
  bmin[0] = c[0] - maxr;
  bmax[0] = c[0] + maxr;
  bmin[1] = c[1] - h[1];
  bmax[1] = c[1] + h[1];
  bmin[2] = c[2] - maxr;
  bmax[2] = c[2] + maxr;
}

}  // namespace

struct NavWorld::Impl {
  NavBuildSettings settings;
  glm::vec3 extents{1};

  NavCopyCompressor compressor;
  WalkFlags mesh_process;
  dtTileCacheAlloc alloc;
  std::unique_ptr<dtTileCache, FreeTileCache> cache;
  std::unique_ptr<dtNavMesh, FreeNavMesh> mesh;
  std::unique_ptr<dtNavMeshQuery, FreeQuery> query;
  dtQueryFilter filter;

  std::vector<ObstacleId> build_ids;
  std::map<ObstacleId, std::vector<Piece>> obstacles;
  std::deque<Change> pending;
  size_t live_pieces = 0;
  ObstacleId next_id = 1;
  uint64_t revision = 0;
  std::vector<char> tile_built;  // by tile cache index; only used while building

  // Query scratch, sized once.
  std::vector<dtPolyRef> polys = std::vector<dtPolyRef>(kMaxPathPolys);
  std::vector<float> straight = std::vector<float>(kMaxCorners * 3);
  std::vector<dtPolyRef> slide_open;
  std::vector<float> slide_segs = std::vector<float>(kMaxSlideSegments * 6);
  std::vector<dtPolyRef> slide_seg_refs = std::vector<dtPolyRef>(kMaxSlideSegments);

  Touched touched_by(const NavBox& box, bool aligned, int* total) const {
    float bmin[3], bmax[3];
    piece_bounds(box, aligned, bmin, bmax);
    dtCompressedTileRef results[kTilesPerBatch];
    int n = 0;
    cache->queryTiles(bmin, bmax, results, &n, kTilesPerBatch);
    *total = n;
    Touched t;
    t.count = std::min(n, DT_MAX_TOUCHED_TILES);
    std::copy_n(results, t.count, t.tiles.begin());
    return t;
  }

  ObstacleId add(const NavBox& input) {
    if (!nav_box_is_finite(input)) return kNoObstacle;
    NavBox grown = input;
    glm::vec3 h = glm::abs(input.half_extents);
    const float top = input.center.y + h.y;
    const float bottom = input.center.y - h.y - settings.agent_height;
    h.x += settings.agent_radius;
    h.z += settings.agent_radius;
    h.y = (top - bottom) * 0.5f;
    grown.center.y = (top + bottom) * 0.5f;
    grown.half_extents = h;
    NavBox aligned_box;
    const bool aligned = nav_box_axis_aligned(grown, aligned_box);
    if (aligned) grown = aligned_box;

    // Split until every piece rebuilds no more tiles than the tile cache records.
    const size_t limit = kMaxObstaclePieces - kRequestsPerBatch;
    if (live_pieces >= limit) return kNoObstacle;
    const size_t capacity = limit - live_pieces;
    std::vector<Piece> pieces;
    std::vector<NavBox> stack{grown};
    while (!stack.empty()) {
      const NavBox box = stack.back();
      stack.pop_back();
      int total = 0;
      Touched touched = touched_by(box, aligned, &total);
      const float longest = std::max(box.half_extents.x, box.half_extents.z);
      if (total > DT_MAX_TOUCHED_TILES && longest > settings.cell_size) {
        const auto halves = nav_split_box(box, settings.cell_size);
        stack.push_back(halves[1]);
        stack.push_back(halves[0]);
        continue;
      }
      pieces.push_back({box, aligned, touched, 0});
      if (pieces.size() + stack.size() > capacity) return kNoObstacle;
    }
    const ObstacleId id = next_id++;
    for (size_t i = 0; i < pieces.size(); ++i) pending.push_back({true, id, i, 0, pieces[i].touched});
    live_pieces += pieces.size();
    obstacles.emplace(id, std::move(pieces));
    return id;
  }

  bool remove(ObstacleId id) {
    const auto it = obstacles.find(id);
    if (it == obstacles.end()) return false;
    // Pieces not yet handed over are dropped with the obstacle: their pending adds find
    // no owner and are skipped.
    for (const Piece& piece : it->second)
      if (piece.ref != 0) pending.push_back({false, id, 0, piece.ref, piece.touched});
    live_pieces -= it->second.size();
    obstacles.erase(it);
    return true;
  }

  // Hands one change to the tile cache; false when it was skipped.
  bool submit(const Change& change) {
    if (!change.add) return dtStatusSucceed(cache->removeObstacle(change.ref));
    const auto it = obstacles.find(change.id);
    if (it == obstacles.end()) return false;
    Piece& piece = it->second[change.piece];
    const NavBox& b = piece.box;
    dtStatus status;
    if (piece.aligned) {
      float bmin[3], bmax[3];
      piece_bounds(b, true, bmin, bmax);
      status = cache->addBoxObstacle(bmin, bmax, &piece.ref);
    } else {
      status = cache->addBoxObstacle(ptr(b.center), ptr(b.half_extents), glm::radians(b.yaw_degrees), &piece.ref);
    }
    if (dtStatusFailed(status)) piece.ref = 0;
    return dtStatusSucceed(status);
  }

  void flush() {
    while (!pending.empty()) {
      dtCompressedTileRef batch[kTilesPerBatch];
      int batch_tiles = 0;
      int requests = 0;
      while (!pending.empty() && requests < kRequestsPerBatch) {
        const Change& change = pending.front();
        int merged = batch_tiles;
        dtCompressedTileRef extra[DT_MAX_TOUCHED_TILES];
        int extra_count = 0;
        for (int i = 0; i < change.touched.count; ++i) {
          const dtCompressedTileRef t = change.touched.tiles[i];
          if (std::find(batch, batch + batch_tiles, t) == batch + batch_tiles) extra[extra_count++] = t;
        }
        merged += extra_count;
        if (merged > kTilesPerBatch) break;
        if (submit(change)) {
          std::copy_n(extra, extra_count, batch + batch_tiles);
          batch_tiles = merged;
          ++requests;
        }
        pending.pop_front();
      }
      if (requests == 0) continue;
      bool up_to_date = false;
      for (int guard = 0; !up_to_date && guard < 2 * kTilesPerBatch + 2; ++guard)
        cache->update(0, mesh.get(), &up_to_date);
      for (int i = 0; i < batch_tiles; ++i) {
        const unsigned int index = cache->decodeTileIdTile(batch[i]);
        if (index < tile_built.size()) tile_built[index] = 1;
      }
      ++revision;
    }
  }

  // The point nearest to `to` (on the ground plane) of the polygons reachable from the
  // start through portals that lie near the segment: where a slide from `start` towards
  // `to` ends. Detour's moveAlongSurface answers the same question but takes a tile
  // border edge with any link for a portal along its whole length, so a target just
  // past the unlinked part of such an edge (tile vertices differ by rounding, so path
  // corners on a tile border often lie a hair outside) snaps to some other wall and
  // an agent walking along that border stops dead. Wall segments here come from
  // getPolyWallSegments, which splits tile border edges into linked and open parts.
  glm::vec3 slide_region(dtPolyRef start_ref, glm::vec3 start, glm::vec3 to, dtPolyRef* best_ref) {
    const glm::vec3 search_pos = (start + to) * 0.5f;
    const float search_rad = std::hypot(to.x - start.x, to.z - start.z) * 0.5f + 1e-3f;
    const float search_rad_sq = search_rad * search_rad;
    slide_open.clear();
    slide_open.push_back(start_ref);
    glm::vec3 best = start;
    float best_dist = std::numeric_limits<float>::infinity();
    *best_ref = start_ref;
    for (size_t next = 0; next < slide_open.size(); ++next) {
      const dtPolyRef ref = slide_open[next];
      glm::vec3 closest;
      if (dtStatusFailed(query->closestPointOnPolyBoundary(ref, ptr(to), ptr(closest)))) continue;
      const float d = dtVdist2DSqr(ptr(closest), ptr(to));
      if (d < best_dist) {
        best_dist = d;
        best = closest;
        *best_ref = ref;
        if (d <= 0) break;  // the target is on this polygon
      }
      int nsegs = 0;
      if (dtStatusFailed(query->getPolyWallSegments(ref, &filter, slide_segs.data(), slide_seg_refs.data(), &nsegs,
                                                    kMaxSlideSegments)))
        continue;
      for (int i = 0; i < nsegs; ++i) {
        const dtPolyRef nei = slide_seg_refs[static_cast<size_t>(i)];
        if (nei == 0 || slide_open.size() >= kMaxSurfaceVisits) continue;
        if (std::find(slide_open.begin(), slide_open.end(), nei) != slide_open.end()) continue;
        const float* seg = &slide_segs[static_cast<size_t>(i) * 6];
        float t = 0;
        if (dtDistancePtSegSqr2D(ptr(search_pos), seg, seg + 3, t) > search_rad_sq) continue;
        slide_open.push_back(nei);
      }
    }
    return best;
  }

  bool place(glm::vec3 p, glm::vec3 half, dtPolyRef* ref, glm::vec3* on_mesh) const {
    *ref = 0;
    const dtStatus status = query->findNearestPoly(ptr(p), ptr(half), &filter, ref, ptr(*on_mesh));
    if (dtStatusFailed(status) || *ref == 0) return false;
    // Detour picks among polygons whose bounds meet the box, so the nearest point on
    // a large polygon next to a hole can lie outside it.
    const glm::vec3 off = glm::abs(*on_mesh - p);
    constexpr float kSlack = 1e-4f;
    if (off.x > half.x + kSlack || off.y > half.y + kSlack || off.z > half.z + kSlack) {
      *ref = 0;
      return false;
    }
    return true;
  }
};

namespace {

std::string check_settings(const NavBuildSettings& s) {
  if (!positive(s.cell_size)) return "cell_size must be positive";
  if (!positive(s.cell_height)) return "cell_height must be positive";
  if (!positive(s.agent_height)) return "agent_height must be positive";
  if (!std::isfinite(s.agent_radius) || s.agent_radius < 0) return "agent_radius must not be negative";
  if (!std::isfinite(s.agent_max_climb) || s.agent_max_climb < 0) return "agent_max_climb must not be negative";
  if (!std::isfinite(s.agent_max_slope) || s.agent_max_slope < 0 || s.agent_max_slope >= 90)
    return "agent_max_slope must be in [0, 90) degrees";
  const int border = static_cast<int>(std::ceil(s.agent_radius / s.cell_size)) + 3;
  if (s.tile_size < 8 || s.tile_size + 2 * border > 255)
    return "tile_size must be at least 8 and, with its border of " + std::to_string(border) +
           " cells each side, at most 255 cells";
  return {};
}

std::unique_ptr<NavWorld> failed(std::string* error, const std::string& text) {
  if (error) *error = "navigation: " + text;
  return nullptr;
}

}  // namespace

NavWorld::NavWorld(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NavWorld::~NavWorld() = default;

std::unique_ptr<NavWorld> NavWorld::build(std::span<const NavBox> walkable, std::span<const NavBox> obstacles,
                                          const NavBuildSettings& settings, std::string* error) {
  if (const std::string bad = check_settings(settings); !bad.empty()) return failed(error, bad);
  if (walkable.empty()) return failed(error, "no walkable ground");
  for (size_t i = 0; i < walkable.size(); ++i)
    if (!nav_box_is_finite(walkable[i]))
      return failed(error, "walkable box " + std::to_string(i) + " is not finite");
  for (size_t i = 0; i < obstacles.size(); ++i)
    if (!nav_box_is_finite(obstacles[i]))
      return failed(error, "obstacle box " + std::to_string(i) + " is not finite");

  const NavGrid grid = nav_plan_grid(walkable, settings);
  if (static_cast<long>(grid.tiles_x) * grid.tiles_z > kMaxTileLayers)
    return failed(error, "level too large for the mesh (" +
                             std::to_string(static_cast<long>(grid.tiles_x) * grid.tiles_z) +
                             " tiles; raise cell_size or tile_size)");

  NavTileBuilder tiles(walkable, grid);
  std::vector<NavTileLayer> layers;
  for (int ty = 0; ty < grid.tiles_z; ++ty)
    for (int tx = 0; tx < grid.tiles_x; ++tx)
      if (!tiles.build(tx, ty, layers)) return failed(error, "out of memory while building tiles");
  if (layers.empty()) return failed(error, "no walkable surface (box tops too small or too steep)");
  if (layers.size() > static_cast<size_t>(kMaxTileLayers)) return failed(error, "too many tile layers");

  const float cs = settings.cell_size, ch = settings.cell_height;
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  const float reach = settings.agent_radius + 2 * cs;
  impl->extents = {reach, std::max(settings.agent_height, settings.agent_max_climb + 2 * ch), reach};
  impl->filter.setIncludeFlags(kWalkFlag);
  impl->filter.setExcludeFlags(0);

  dtTileCacheParams tcp{};
  dtVcopy(tcp.orig, ptr(grid.bounds.min));
  tcp.cs = cs;
  tcp.ch = ch;
  tcp.width = settings.tile_size;
  tcp.height = settings.tile_size;
  tcp.walkableHeight = settings.agent_height;
  tcp.walkableRadius = settings.agent_radius;
  tcp.walkableClimb = settings.agent_max_climb;
  tcp.maxSimplificationError = kNavEdgeMaxError;
  tcp.maxTiles = static_cast<int>(layers.size());
  tcp.maxObstacles = kMaxObstaclePieces;
  impl->cache.reset(dtAllocTileCache());
  if (!impl->cache ||
      dtStatusFailed(impl->cache->init(&tcp, &impl->alloc, &impl->compressor, &impl->mesh_process)))
    return failed(error, "tile cache init failed");

  dtNavMeshParams nmp{};
  dtVcopy(nmp.orig, ptr(grid.bounds.min));
  nmp.tileWidth = grid.tile_world;
  nmp.tileHeight = grid.tile_world;
  nmp.maxTiles = static_cast<int>(dtNextPow2(static_cast<unsigned int>(layers.size())));
  nmp.maxPolys = 1 << (22 - static_cast<int>(dtIlog2(static_cast<unsigned int>(nmp.maxTiles))));
  impl->mesh.reset(dtAllocNavMesh());
  if (!impl->mesh || dtStatusFailed(impl->mesh->init(&nmp))) return failed(error, "mesh init failed");
  impl->query.reset(dtAllocNavMeshQuery());
  if (!impl->query || dtStatusFailed(impl->query->init(impl->mesh.get(), kMaxQueryNodes)))
    return failed(error, "query init failed");

  for (auto& [data, size] : layers) {
    if (dtStatusFailed(impl->cache->addTile(data.get(), size, DT_COMPRESSEDTILE_FREE_DATA, nullptr)))
      return failed(error, "tile cache rejected a tile");
    data.release();  // owned by the tile cache now
  }

  // Obstacles first: their flush builds the tiles they touch, the loop below the rest,
  // so no tile is built twice.
  impl->tile_built.assign(static_cast<size_t>(impl->cache->getTileCount()), 0);
  for (size_t i = 0; i < obstacles.size(); ++i) {
    const ObstacleId id = impl->add(obstacles[i]);
    if (id == kNoObstacle) return failed(error, "too many obstacle pieces at obstacle " + std::to_string(i));
    impl->build_ids.push_back(id);
  }
  impl->flush();
  for (int i = 0; i < impl->cache->getTileCount(); ++i) {
    const dtCompressedTile* tile = impl->cache->getTile(i);
    if (!tile->header || impl->tile_built[static_cast<size_t>(i)]) continue;
    if (dtStatusFailed(impl->cache->buildNavMeshTile(impl->cache->getTileRef(tile), impl->mesh.get())))
      return failed(error, "mesh tile build failed");
  }
  impl->tile_built = {};
  impl->revision = 0;

  int polygons = 0;
  const dtNavMesh& mesh = *impl->mesh;
  for (int i = 0; i < mesh.getMaxTiles(); ++i)
    if (const dtMeshTile* tile = mesh.getTile(i); tile->header) polygons += tile->header->polyCount;
  if (polygons == 0)
    return failed(error, "nothing walkable left after eroding by the agent radius and carving obstacles");

  return std::unique_ptr<NavWorld>(new NavWorld(std::move(impl)));
}

const NavBuildSettings& NavWorld::settings() const { return impl_->settings; }
std::span<const NavWorld::ObstacleId> NavWorld::build_obstacles() const { return impl_->build_ids; }

NavWorld::ObstacleId NavWorld::add_obstacle(const NavBox& box) { return impl_->add(box); }
bool NavWorld::remove_obstacle(ObstacleId id) { return impl_->remove(id); }
size_t NavWorld::obstacle_count() const { return impl_->obstacles.size(); }

void NavWorld::update() { impl_->flush(); }
bool NavWorld::has_pending_changes() const { return !impl_->pending.empty(); }
uint64_t NavWorld::revision() const {
  impl_->flush();
  return impl_->revision;
}

glm::vec3 NavWorld::path_extents() const { return impl_->extents; }

void NavWorld::find_path(glm::vec3 start, glm::vec3 end, NavPath& out) const {
  Impl& m = *impl_;
  m.flush();
  out.status = PathStatus::Invalid;
  out.corners.clear();
  out.end = end;
  dtPolyRef start_ref = 0, end_ref = 0;
  glm::vec3 start_pt, end_pt;
  if (!m.place(start, m.extents, &start_ref, &start_pt) || !m.place(end, m.extents, &end_ref, &end_pt)) return;

  int npolys = 0;
  const dtStatus status = m.query->findPath(start_ref, end_ref, ptr(start_pt), ptr(end_pt), &m.filter,
                                            m.polys.data(), &npolys, kMaxPathPolys);
  if (dtStatusFailed(status) || npolys == 0) return;
  out.end = end_pt;
  bool partial = dtStatusDetail(status, DT_PARTIAL_RESULT) || m.polys[npolys - 1] != end_ref;
  glm::vec3 target = end_pt;
  if (m.polys[npolys - 1] != end_ref) m.query->closestPointOnPoly(m.polys[npolys - 1], ptr(end_pt), ptr(target), nullptr);

  int ncorners = 0;
  const dtStatus straight = m.query->findStraightPath(ptr(start_pt), ptr(target), m.polys.data(), npolys,
                                                      m.straight.data(), nullptr, nullptr, &ncorners, kMaxCorners);
  if (dtStatusFailed(straight) || ncorners == 0) {
    out.end = end;
    return;
  }
  if (dtStatusDetail(straight, DT_BUFFER_TOO_SMALL)) partial = true;
  for (int i = 0; i < ncorners; ++i)
    out.corners.emplace_back(m.straight[i * 3], m.straight[i * 3 + 1], m.straight[i * 3 + 2]);
  out.status = partial ? PathStatus::Partial : PathStatus::Complete;
}

std::optional<glm::vec3> NavWorld::nearest_point(glm::vec3 p, glm::vec3 extents) const {
  impl_->flush();
  dtPolyRef ref = 0;
  glm::vec3 on_mesh;
  if (!impl_->place(p, glm::abs(extents), &ref, &on_mesh)) return std::nullopt;
  return on_mesh;
}

std::optional<glm::vec3> NavWorld::move_along_surface(glm::vec3 from, glm::vec3 to) const {
  Impl& m = *impl_;
  m.flush();
  dtPolyRef start_ref = 0;
  glm::vec3 start_pt;
  if (!m.place(from, m.extents, &start_ref, &start_pt)) return std::nullopt;
  dtPolyRef best_ref = 0;
  glm::vec3 result = m.slide_region(start_ref, start_pt, to, &best_ref);
  // The move is flat; take the height from the polygon it ends on.
  glm::vec3 on_poly = result;
  if (dtStatusSucceed(m.query->closestPointOnPoly(best_ref, ptr(result), ptr(on_poly), nullptr))) result = on_poly;
  // A move never goes further than it was asked to: fall back to the target placed
  // on the mesh, or stay.
  auto flat = [](glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); };
  const float asked = flat(start_pt, to);
  const float slack = 1e-3f + 0.01f * asked;
  if (flat(start_pt, result) <= asked + slack) return result;
  dtPolyRef to_ref = 0;
  glm::vec3 to_pt;
  const glm::vec3 near_extents(m.settings.cell_size, m.extents.y, m.settings.cell_size);
  if (m.place(to, near_extents, &to_ref, &to_pt) && flat(start_pt, to_pt) <= asked + slack) return to_pt;
  return start_pt;
}

}  // namespace ob
