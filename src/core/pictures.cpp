// The pictures the game's scenes name: the icons of images and the software cursor's images.
// The front end draws each of them; the scene check refuses any other name.
#include "platform/ui.hpp"
#include "platform/ui_pictures.hpp"

#include <string_view>

namespace ob {
namespace {

constexpr std::string_view kSprites[] = {"barrel_icon", "crystal_icon", "meteorite_icon", "gold_icon", "energy_icon",
                                         "money_icon",  "ruby",         "sound_on",       "sound_off", "gate_closed",
                                         "boost_icon",  "ad_icon",      "ship_icon",      "Energy_Bar",
                                         "pointer_up",  "pointer_down", "pointer_left",   "pointer_right"};
constexpr std::string_view kCursors[] = {"cursor_null", "cursor_hand", "cursor_pickaxe"};

const bool registered = [] {
  register_sprites(kSprites);
  register_cursors(kCursors);
  return true;
}();

}  // namespace
}  // namespace ob
