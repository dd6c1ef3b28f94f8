/*
 * Projects each floating text to the screen and draws it centred there with a drop shadow, fading
 * over its life; it only reads the effects and the world.
 */
#include "app/effect_labels.hpp"

#include "platform/camera.hpp"

#include <imgui.h>

#include <algorithm>

namespace ob {

void draw_effect_labels(const Effects& effects, const World& world, glm::vec2 pixel_scale) {
  const Camera* camera = main_camera(world);
  if (!camera || effects.texts().empty()) return;
  ImDrawList* draw = ImGui::GetBackgroundDrawList();
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize() * 1.6f;
  for (const FloatingText& t : effects.texts()) {
    const glm::vec3 s = camera->world_to_screen(t.position);
    if (s.z <= 0) continue;  // behind the camera
    const float fade = std::clamp(1.f - t.life / t.length, 0.f, 1.f);
    // The camera answers in pixels, ImGui wants window units: at scale 2, pixel 1600 becomes 800.
    const ImVec2 at(s.x / pixel_scale.x, s.y / pixel_scale.y);
    const ImVec2 extent = font->CalcTextSizeA(size, 1e9f, 0, t.text.c_str());
    const ImVec2 p(at.x - extent.x * 0.5f, at.y - extent.y * 0.5f);
    const auto a = static_cast<int>(255 * fade);
    // Shadow first, so the text covers it; at half life a is 127 and the shadow's alpha 95.
    draw->AddText(font, size, ImVec2(p.x + 2, p.y + 2), IM_COL32(0, 0, 0, a * 3 / 4), t.text.c_str());
    draw->AddText(font, size, p,
                  IM_COL32(static_cast<int>(t.color.x * 255), static_cast<int>(t.color.y * 255),
                           static_cast<int>(t.color.z * 255), a),
                  t.text.c_str());
  }
}

}  // namespace ob
