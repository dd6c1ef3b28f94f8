#pragma once
// The player's own settings that are not part of the game's save: the music
// and effects volumes, in "settings.json" in the data directory. A missing or
// damaged file means the defaults; it is only written when a setting changes.
#include <filesystem>
#include <string>

namespace ob {

struct PlayerSettings {
  float music_volume = 0.7f;
  float effects_volume = 1.0f;
  bool full_resolution = false;  // "3D resolution": full, else auto
};

// The settings in `file`. What cannot be read (no file, not JSON, a value
// that is not a number) keeps its default, with `warning` saying why; values
// are clamped to 0..1.
PlayerSettings load_player_settings(const std::filesystem::path& file, std::string* warning = nullptr);
// Writes the file whole (a new file renamed over the old, so that a crash
// never leaves half a file). False with `error` on failure.
bool save_player_settings(const std::filesystem::path& file, const PlayerSettings& s, std::string* error = nullptr);

}  // namespace ob
