#pragma once
#include "platform/engine.hpp"
#include "platform/ui_state.hpp"

#include <string>

namespace ob {

// The cursor image shown while the pointer is over a tappable thing, hotspot at its corner.
inline void set_hover_cursor(World& w, const std::string& image) {
  if (Engine* e = w.engine()) e->ui().set_cursor(image, {0, 0});
}

}  // namespace ob
