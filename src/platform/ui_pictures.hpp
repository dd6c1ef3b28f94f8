#pragma once
// Picture names for the UI widgets, registered by the game.
#include <span>
#include <string_view>

namespace ob {

// The pictures the front end can draw: sprite names for images (icons) and
// cursor image names, registered by the game (the engine names none). A scene
// naming any other picture is a scene-check problem; the window never shows a
// picture's name instead of the picture. Names are kept in registration order.
void register_sprites(std::span<const std::string_view> names);
void register_cursors(std::span<const std::string_view> names);
std::span<const std::string_view> sprite_names();
std::span<const std::string_view> cursor_names();
bool known_sprite(std::string_view name);
bool known_cursor(std::string_view name);

}  // namespace ob
