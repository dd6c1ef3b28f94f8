// The picture names the game registers for its widgets.
#include "platform/ui_pictures.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace ob {

namespace {
// Filled at static initialisation by the game; the names are string literals that outlive it.
std::vector<std::string_view>& sprites() {
  static std::vector<std::string_view> names;
  return names;
}
std::vector<std::string_view>& cursors() {
  static std::vector<std::string_view> names;
  return names;
}
void add_names(std::vector<std::string_view>& to, std::span<const std::string_view> names) {
  for (std::string_view n : names)
    if (std::find(to.begin(), to.end(), n) == to.end()) to.push_back(n);
}
}  // namespace

void register_sprites(std::span<const std::string_view> names) { add_names(sprites(), names); }
void register_cursors(std::span<const std::string_view> names) { add_names(cursors(), names); }
std::span<const std::string_view> sprite_names() { return sprites(); }
std::span<const std::string_view> cursor_names() { return cursors(); }
bool known_sprite(std::string_view name) {
  return std::find(sprites().begin(), sprites().end(), name) != sprites().end();
}
bool known_cursor(std::string_view name) {
  return std::find(cursors().begin(), cursors().end(), name) != cursors().end();
}

}  // namespace ob
