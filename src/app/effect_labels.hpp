#pragma once
// The floating "+n" of the effects, drawn over the 3D view and under the UI.
#include "app/effects.hpp"

namespace ob {

// Call between ImGui::NewFrame() and ImGui::Render(). `pixel_scale`: drawable
// pixels per window unit.
void draw_effect_labels(const Effects& effects, const World& world, glm::vec2 pixel_scale);

}  // namespace ob
