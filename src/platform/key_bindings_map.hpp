#pragma once
// The player's key bindings as the process holds them: action -> key names.
#include "platform/time.hpp"

#include <map>
#include <string>
#include <vector>

namespace ob {

struct BoundKeys : std::map<std::string, std::vector<std::string>> {
  using map::map;
  using map::operator=;
};

}  // namespace ob
