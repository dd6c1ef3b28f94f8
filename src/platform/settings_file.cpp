/*
 * Loads and saves the player's settings as a JSON object, on top of two general helpers: one reads
 * a small regular file, the other replaces a file whole. Loading begins with a PlayerSettings full
 * of defaults, reads the text under a size limit, parses it, and lets the readers overwrite only
 * the values that pass their checks. Problems gather in one string, which becomes the caller's
 * warning. Saving clamps the numbers, turns the settings into JSON text and hands that to
 * replace_file.
 */
#include "platform/settings_file.hpp"

#include "platform/data_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ob {

namespace {

// Lowers a leading ASCII capital so the system's message can follow a colon: "Permission denied"
// becomes "permission denied".
std::string errno_sentence(int number) {
  std::string text = std::strerror(number);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

// A missing key leaves `out` at the default the caller put there, and so does a value of the wrong
// kind, which also adds to `why`.
void read_volume(const nlohmann::json& j, const char* key, float& out, std::string& why) {
  if (!j.contains(key)) return;
  const auto& v = j[key];
  if (!v.is_number() || !std::isfinite(v.get<double>())) {
    why += std::string(why.empty() ? "" : "; ") + key + " is not a number";
    return;
  }
  // Out-of-range numbers are pulled in without a warning: 1.7 becomes 1, -0.2 becomes 0.
  out = std::clamp(v.get<float>(), 0.f, 1.f);
}

void complain(std::string& why, const std::string& what) { why += (why.empty() ? "" : "; ") + what; }

// A language code is two to three lower-case letters: it names a catalogue file.
bool language_code(const std::string& s) {
  // "de" passes; "DE" and "pt-BR" do not. With letters only, no slash or dot can get into the file
  // name.
  return s.size() >= 2 && s.size() <= 3 && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

void read_extras(const nlohmann::json& j, PlayerSettings& s, std::string& why) {
  if (j.contains("ui_scale")) {
    const auto& v = j["ui_scale"];
    if (v.is_number() && std::isfinite(v.get<double>()))
      s.ui_scale = std::clamp(v.get<float>(), kMinUiScale, kMaxUiScale);
    else
      complain(why, "ui_scale is not a number");
  }
  if (j.contains("language")) {
    const auto& v = j["language"];
    // An empty string is accepted too, since it stands for the system's locale.
    if (v.is_string() && (v.get<std::string>().empty() || language_code(v.get<std::string>())))
      s.language = v.get<std::string>();
    else
      complain(why, "language is not a language code");
  }
  if (j.contains("captions")) {
    if (j["captions"].is_boolean())
      s.captions = j["captions"].get<bool>();
    else
      complain(why, "captions is not true or false");
  }
  if (j.contains("keys")) {
    const auto& k = j["keys"];
    if (!k.is_object()) {
      complain(why, "keys is not an object");
      // This leaves the whole function, so a setting read after the keys block would be skipped
      // when "keys" is damaged.
      return;
    }
    for (const auto& [action, names] : k.items()) {
      // A few short names per action; anything else keeps that action's defaults.
      constexpr size_t kMaxKeys = 4, kMaxName = 40;
      // Both limits on names count bytes, not characters. An empty list passes and is stored as an
      // empty list.
      bool good = names.is_array() && names.size() <= kMaxKeys && action.size() <= kMaxName;
      std::vector<std::string> list;
      // When the outer checks failed, the loop runs over an empty array, so nothing of a wrong
      // kind or an oversized list is walked.
      for (const auto& n : good ? names : nlohmann::json::array()) {
        if (!n.is_string() || n.get<std::string>().empty() || n.get<std::string>().size() > kMaxName) {
          good = false;
          break;
        }
        list.push_back(n.get<std::string>());
      }
      // All or nothing per action: one bad name drops the whole list, while the other actions are
      // still read.
      if (good)
        s.keys[action] = std::move(list);
      else
        complain(why, "keys." + action.substr(0, kMaxName) + " is not a list of key names");
    }
  }
}

// Closes on every way out.
struct Fd {
  // Negative means there is nothing to close. The struct owns the descriptor, so it must not be
  // copied, or both copies would close it.
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure as well, since retrying a write that makes no progress could loop
    // forever.
    if (n <= 0) return false;
    // A write may take only part: if 60 of 100 bytes went out, the next round starts at the
    // remaining 40.
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

SmallFile read_small_file(const std::filesystem::path& file, std::size_t limit, std::string& text, std::string& why) {
  text.clear();
  // Looked at before it is opened, so that no device or FIFO is ever opened at all; the open
  // below checks again what it got, as the name may change in between.
  struct stat info {};
  // stat follows links, so a link to a regular file is read like the file itself.
  if (::stat(file.c_str(), &info) != 0) {
    if (errno == ENOENT) return SmallFile::absent;
    why = "cannot be read: " + errno_sentence(errno);
    return SmallFile::refused;
  }
  if (!S_ISREG(info.st_mode)) {
    why = S_ISDIR(info.st_mode) ? "is a folder, not a file" : "is not a regular file";
    return SmallFile::refused;
  }
  Fd in{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (in.fd < 0) {
    // The file may have vanished since the stat above; that is still `absent`, not an error.
    if (errno == ENOENT) return SmallFile::absent;
    why = "cannot be read: " + errno_sentence(errno);
    return SmallFile::refused;
  }
  if (::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    why = "is not a regular file";
    return SmallFile::refused;
  }
  if (static_cast<std::uintmax_t>(info.st_size) > limit) {
    why = "is larger than " + std::to_string(limit / 1024) + " KiB";
    return SmallFile::refused;
  }
  // Never more than the limit, whatever the size said.
  text.resize(limit + 1);
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(in.fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = "cannot be read: " + errno_sentence(errno);
      text.clear();
      return SmallFile::refused;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // The buffer has one byte more than the limit to tell the two cases apart: with a limit of
  // 65536, a file that grew after fstat fills 65537 and is refused, while exactly 65536 still
  // fits.
  if (got > limit) {
    why = "is larger than " + std::to_string(limit / 1024) + " KiB";
    text.clear();
    return SmallFile::refused;
  }
  text.resize(got);
  return SmallFile::read;
}

bool replace_file(const std::filesystem::path& file, std::string_view text, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::error_code ec;
  // A bare file name has no parent path; "." gives the folder sync below something to open.
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  // `ec` is not looked at: if the folder could not be made, creating the temporary file fails and
  // reports why.
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path temp = file.string() + ".new";
  // Created fresh: O_EXCL never opens what is there, link or file. A leftover of an earlier
  // crash (or a link planted in its place) is removed as a name; unlink never follows a link.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  Fd out{::open(temp.c_str(), flags, 0644)};
  if (out.fd < 0 && errno == EEXIST && ::unlink(temp.c_str()) == 0) out.fd = ::open(temp.c_str(), flags, 0644);
  if (out.fd < 0) return fail("cannot create " + temp.string() + ": " + errno_sentence(errno));
  // The data must be on disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (!write_all(out.fd, text) || ::fsync(out.fd) != 0) {
    // Kept before the cleanup, because unlink may change errno.
    const int saved = errno;
    ::unlink(temp.c_str());
    return fail("cannot write " + temp.string() + ": " + errno_sentence(saved));
  }
  ::close(out.fd);
  // Already closed by hand; without this the destructor would close the same number again, which
  // might by then belong to another file.
  out.fd = -1;
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    return fail("cannot replace " + file.string() + ": " + errno_sentence(saved));
  }
  // The rename itself is only kept once the folder is on disk.
  Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  // The new file is already in place here, so a folder that cannot be opened or synced does not
  // turn the result into a failure.
  if (dir.fd >= 0) ::fsync(dir.fd);
  data_dir_written();
  return true;
}

PlayerSettings load_player_settings(const std::filesystem::path& file, std::string* warning) {
  PlayerSettings s;
  std::string text, why;
  switch (read_small_file(file, kMaxSettingsBytes, text, why)) {
    case SmallFile::absent:
      return s;  // never saved: the defaults, nothing to say
    case SmallFile::refused:
      break;
    case SmallFile::read: {
      // With exceptions turned off, bad JSON comes back as a discarded value, which the next check
      // catches.
      const auto j = nlohmann::json::parse(text, nullptr, false);
      if (j.is_discarded() || !j.is_object()) {
        why = "not a settings file";
      } else {
        read_volume(j, "music_volume", s.music_volume, why);
        read_volume(j, "effects_volume", s.effects_volume, why);
        read_extras(j, s, why);
        if (j.contains("full_resolution")) {
          if (j["full_resolution"].is_boolean()) s.full_resolution = j["full_resolution"].get<bool>();
          else why += std::string(why.empty() ? "" : "; ") + "full_resolution is not true or false";
        }
      }
      break;
    }
  }
  // `why` may come from the refused read or from single bad values. In the second case the good
  // values stay in `s`, and only the bad ones keep their defaults.
  if (warning && !why.empty()) *warning = file.string() + ": " + why + "; using the defaults";
  return s;
}

bool save_player_settings(const std::filesystem::path& file, const PlayerSettings& s, std::string* error) {
  // Clamped on the way out too, to the same ranges the loader uses. "keys" starts as an empty
  // object, so settings without bindings still write a kind that read_extras accepts.
  nlohmann::json j = {{"music_volume", std::clamp(s.music_volume, 0.f, 1.f)},
                      {"effects_volume", std::clamp(s.effects_volume, 0.f, 1.f)},
                      {"ui_scale", std::clamp(s.ui_scale, kMinUiScale, kMaxUiScale)},
                      {"language", s.language},
                      {"captions", s.captions},
                      {"keys", nlohmann::json::object()},
                      {"full_resolution", s.full_resolution}};
  for (const auto& [action, names] : s.keys) j["keys"][action] = names;
  return replace_file(file, j.dump(2) + "\n", error);
}

}  // namespace ob
