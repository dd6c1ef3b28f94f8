#pragma once
// The UI scale a player can choose (Settings), smallest and largest; the
// settings file and the front end hold it to the same range.
namespace ob {

inline constexpr float kMinUiScale = 0.75f;
inline constexpr float kMaxUiScale = 2.0f;

}  // namespace ob
