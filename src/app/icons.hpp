#pragma once
// The game's pictures, drawn with Dear ImGui's shapes so that no image file
// is needed: sprite icons inside an image's rectangle and the software
// cursor's images at the pointer. Names are those of `sprite_names()` and
// `cursor_names()` (platform/ui_pictures.hpp).
#include <imgui.h>

#include <string_view>

namespace ob {

// How an image asks to be drawn: its colour tints bars, its alpha fades
// icons; a bar fills from the left by `fill` (0 to 1).
struct IconStyle {
  ImVec4 color{1, 1, 1, 1};
  float fill = 1;
};

bool has_sprite_icon(std::string_view name);
bool has_cursor_image(std::string_view name);

// Draws the sprite into [lo, hi]; false (and nothing drawn) for a name the
// game has no picture for.
bool draw_sprite_icon(ImDrawList* dl, std::string_view name, ImVec2 lo, ImVec2 hi, const IconStyle& style = {});

// Draws the cursor image with its top left at `at` (the pointer minus the
// hot spot), `size` pixels tall; false for an unknown name.
bool draw_cursor_image(ImDrawList* dl, std::string_view name, ImVec2 at, float size);

}  // namespace ob
