/*
 * Builds save keys by joining a fixed prefix and a number, so changing a prefix here would leave
 * values saved under the old spelling unread.
 */
#include "core/save_keys.hpp"

namespace ob {

std::string_view level_key_prefix(LevelKey key) {
  // Without a default case, compilers can warn about an enumerator that has no prefix.
  switch (key) {
    case LevelKey::D_Barrel_S: return "D_Barrel_S";
    case LevelKey::D_Crystal_S: return "D_Crystal_S";
    case LevelKey::D_Meteorite_S: return "D_Meteorite_S";
    case LevelKey::D_Gold_S: return "D_Gold_S";
    case LevelKey::Energy: return "Energy";
    case LevelKey::Money: return "Money";
    case LevelKey::Barrel_S_inShip: return "Barrel_S_inShip";
    case LevelKey::Crystal_S_inShip: return "Crystal_S_inShip";
    case LevelKey::Meteorit_S_inShip: return "Meteorit_S_inShip";
    case LevelKey::Gold_S_inShip: return "Gold_S_inShip";
    case LevelKey::Energy_inShip: return "Energy_inShip";
    case LevelKey::Global_Level_: return "Global_Level_";
  }
  return "";
}

std::string level_key(LevelKey key, int level) {
  std::string k(level_key_prefix(key));
  k += std::to_string(level);  // no separator, no leading zeros, '-' only when negative
  return k;
}

// A bare number cannot meet a level key, whose prefix starts with a letter: index 3 gives "3".
std::string purchase_key(int index) { return std::to_string(index); }

}  // namespace ob
