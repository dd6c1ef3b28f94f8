#pragma once
// The player's own settings that are not part of the game's save: the music
// and effects volumes, the UI scale, the language, the sound captions and the
// key bindings, in "settings.json" in the data directory. A missing or damaged
// file means the defaults; it is only written when a setting changes.
//
// The file is outside input like any other: it is read only when it is a
// regular file of a sensible size (a FIFO, a device or a folder in its place
// is ignored with a warning), and written so that neither a crash nor a link
// planted beside it can damage anything (see replace_file).
#include "platform/ui_scale.hpp"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ob {

struct PlayerSettings {
  float music_volume = 0.7f;
  float effects_volume = 1.0f;
  float ui_scale = 1.0f;
  std::string language;  // a catalogue's code ("de"); empty: the system's locale decides
  bool captions = true;  // captions for the sounds that carry meaning
  // Key names by action ("pan_left": ["A", "Left"]); an action not listed keeps its defaults.
  std::map<std::string, std::vector<std::string>> keys;
  bool full_resolution = false;  // "3D resolution": full, else auto
};

// Largest settings file read; a larger one is not ours.
inline constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

// What read_small_file found.
enum class SmallFile { read, absent, refused };

// Reads `file` into `text` when it is a regular file of at most `limit` bytes. It is opened
// without blocking (a FIFO never hangs the caller) and never read past the limit (a link to
// /dev/zero ends at once). `absent`: no such file; `refused`: something else is there or it
// cannot be read, with `why` in plain words.
SmallFile read_small_file(const std::filesystem::path& file, std::size_t limit, std::string& text, std::string& why);

// Replaces `file` with `text` whole: a temporary "<file>.new" created fresh (a leftover or a
// link of that name is removed, never followed or written through), synced, renamed over
// `file`, then the folder synced, so that after a crash the old file or the new one is there.
// False with `error` on failure; `file` is then unchanged.
bool replace_file(const std::filesystem::path& file, std::string_view text, std::string* error = nullptr);

// The settings in `file`. What cannot be read (no file, not JSON, a value of
// the wrong kind, not a regular file, too large) keeps its default, with
// `warning` saying why; volumes are clamped to 0..1, the UI scale to
// kMinUiScale..kMaxUiScale.
PlayerSettings load_player_settings(const std::filesystem::path& file, std::string* warning = nullptr);
// Writes the file whole through replace_file. False with `error` on failure.
bool save_player_settings(const std::filesystem::path& file, const PlayerSettings& s, std::string* error = nullptr);

}  // namespace ob
