#pragma once
// The one home of the save-key scheme. Every component that reads or writes
// the store forms its keys here.
#include <string>
#include <string_view>

namespace ob {

// Keys that belong to one level: the prefix followed directly by the decimal
// level number ("D_Barrel_S0", "Global_Level_1").
enum class LevelKey {
  D_Barrel_S,
  D_Crystal_S,
  D_Meteorite_S,
  D_Gold_S,
  Energy,
  Money,
  Barrel_S_inShip,
  Crystal_S_inShip,
  Meteorit_S_inShip,
  Gold_S_inShip,
  Energy_inShip,
  Global_Level_,
};

std::string_view level_key_prefix(LevelKey key);
std::string level_key(LevelKey key, int level);

// A shop element's purchase flag: its Index alone, shared across levels.
std::string purchase_key(int index);

inline constexpr std::string_view kUserNameKey = "UserName";
inline constexpr std::string_view kRecordPrefixKey = "Key";

// Written under a key to mean done: a level passed, an element bought.
inline constexpr int kDoneFlag = 777;

}  // namespace ob
