#pragma once
// The player's own settings that are not part of the game's save: the music
// and effects volumes, the UI scale, the language, the sound captions and the
// key bindings, in "settings.json" in the data directory. A missing or damaged
// file means the defaults; it is only written when a setting changes.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ob {

inline constexpr float kMinUiScale = 0.75f;
inline constexpr float kMaxUiScale = 2.0f;

struct PlayerSettings {
  float music_volume = 0.7f;
  float effects_volume = 1.0f;
  float ui_scale = 1.0f;
  std::string language;  // a catalogue's code ("de"); empty: the system's locale decides
  bool captions = true;  // captions for the sounds that carry meaning
  // Key names by action ("pan_left": ["A", "Left"]); an action not listed keeps its defaults.
  std::map<std::string, std::vector<std::string>> keys;
};

// The settings in `file`. What cannot be read (no file, not JSON, a value of
// the wrong kind) keeps its default, with `warning` saying why; volumes are
// clamped to 0..1, the UI scale to kMinUiScale..kMaxUiScale.
PlayerSettings load_player_settings(const std::filesystem::path& file, std::string* warning = nullptr);
// Writes the file whole (a new file renamed over the old, so that a crash
// never leaves half a file). False with `error` on failure.
bool save_player_settings(const std::filesystem::path& file, const PlayerSettings& s, std::string* error = nullptr);

}  // namespace ob
