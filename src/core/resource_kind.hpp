#pragma once

namespace ob {

// The four gathered resources, in this order everywhere.
enum class ResourceKind { Barrel = 0, Crystal = 1, Meteorite = 2, Gold = 3 };

// Process-wide boost timer: seconds of double yield left. Kept across scene
// loads, lost with the process.
struct BoostTimer {
  float X2 = 0;
};

}  // namespace ob
