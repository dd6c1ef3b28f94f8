#pragma once
// Where the goal card's pointer sits on screen: at the edge of the clear view,
// towards the first of the goal's places that is out of it.
#include "platform/scene.hpp"
#include "platform/ui_types.hpp"

#include <vector>

namespace ob {

struct GoalPointer {
  bool shown = false;       // false: every place is in clear view, or there is no main camera
  Rect rect;                // canvas units of a 1280 x 720 screen
  const char* sprite = "";  // "pointer_left", "pointer_right", "pointer_up" or "pointer_down"
};

// `view`: the canvas rect where the world is in clear view (off screen or under
// the HUD is not); `size`: the pointer's side in canvas units. A place behind
// the main camera is out of clear view too.
GoalPointer goal_pointer(const World& world, const std::vector<glm::vec3>& places, const Rect& view, float size);

}  // namespace ob
