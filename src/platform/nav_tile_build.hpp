#pragma once
// Mesh build, first half: the voxel grid of a level and the rasterization of its
// walkable boxes into tile cache layers, one tile at a time (Recast).
#include <DetourAlloc.h>
#include <DetourStatus.h>
#include <DetourTileCacheBuilder.h>
#include <Recast.h>

#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "platform/nav_geometry.hpp"
#include "platform/navigation.hpp"

namespace ob {

inline constexpr float kNavEdgeMaxError = 1.3f;  // contour simplification, in cells

// Layers are kept uncompressed: they are small, and a copy is the fastest codec.
struct NavCopyCompressor final : dtTileCacheCompressor {
  int maxCompressedSize(const int buffer_size) override { return buffer_size; }
  dtStatus compress(const unsigned char* buffer, const int buffer_size, unsigned char* compressed,
                    const int max_compressed_size, int* compressed_size) override {
    return copy(buffer, buffer_size, compressed, max_compressed_size, compressed_size);
  }
  dtStatus decompress(const unsigned char* compressed, const int compressed_size, unsigned char* buffer,
                      const int max_buffer_size, int* buffer_size) override {
    return copy(compressed, compressed_size, buffer, max_buffer_size, buffer_size);
  }

 private:
  static dtStatus copy(const unsigned char* from, int size, unsigned char* to, int room, int* written) {
    if (size > room) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
    std::memcpy(to, from, static_cast<size_t>(size));
    *written = size;
    return DT_SUCCESS;
  }
};

struct NavDetourFree {
  void operator()(unsigned char* p) const { dtFree(p); }
};

struct NavTileLayer {
  std::unique_ptr<unsigned char, NavDetourFree> data;
  int size = 0;
};

struct NavGrid {
  NavBounds bounds;  // world bounds of the voxel grid
  int tiles_x = 0, tiles_z = 0;
  float tile_world = 0;  // tile side in world units
  rcConfig config{};     // per-tile Recast settings; x/z bounds are set per tile
};

// Lays the voxel grid over the walkable boxes (at least one, all finite).
NavGrid nav_plan_grid(std::span<const NavBox> walkable, const NavBuildSettings& settings);

class NavTileBuilder {
 public:
  NavTileBuilder(std::span<const NavBox> walkable, const NavGrid& grid);
  // Appends the layers of tile (tx, ty) to `out` (none where nothing is walkable);
  // false when Recast runs out of memory.
  bool build(int tx, int ty, std::vector<NavTileLayer>& out);

 private:
  std::span<const NavBox> walkable_;
  std::vector<NavBounds> box_bounds_;
  const NavGrid& grid_;
  rcContext ctx_{false};
  NavCopyCompressor compressor_;
  std::vector<float> verts_;
  std::vector<int> tris_;
  std::vector<unsigned char> areas_;
};

}  // namespace ob
