#pragma once
// Whether the device has a network, as the engine's Reachability answers it (device.hpp, which
// brings <chrono> and <optional> along), for a component's file.

namespace ob {

class Engine;

bool network_reachable(Engine& engine);

}  // namespace ob
