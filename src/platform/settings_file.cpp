#include "platform/settings_file.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace ob {

namespace {

void read_volume(const nlohmann::json& j, const char* key, float& out, std::string& why) {
  if (!j.contains(key)) return;
  const auto& v = j[key];
  if (!v.is_number() || !std::isfinite(v.get<double>())) {
    why += std::string(why.empty() ? "" : "; ") + key + " is not a number";
    return;
  }
  out = std::clamp(v.get<float>(), 0.f, 1.f);
}

void complain(std::string& why, const std::string& what) { why += (why.empty() ? "" : "; ") + what; }

// A language code is two to three lower-case letters: it names a catalogue file.
bool language_code(const std::string& s) {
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
      return;
    }
    for (const auto& [action, names] : k.items()) {
      // A few short names per action; anything else keeps that action's defaults.
      constexpr size_t kMaxKeys = 4, kMaxName = 40;
      bool good = names.is_array() && names.size() <= kMaxKeys && action.size() <= kMaxName;
      std::vector<std::string> list;
      for (const auto& n : good ? names : nlohmann::json::array()) {
        if (!n.is_string() || n.get<std::string>().empty() || n.get<std::string>().size() > kMaxName) {
          good = false;
          break;
        }
        list.push_back(n.get<std::string>());
      }
      if (good)
        s.keys[action] = std::move(list);
      else
        complain(why, "keys." + action.substr(0, kMaxName) + " is not a list of key names");
    }
  }
}

}  // namespace

PlayerSettings load_player_settings(const std::filesystem::path& file, std::string* warning) {
  PlayerSettings s;
  std::ifstream in(file, std::ios::binary);
  if (!in) return s;  // never saved: the defaults, nothing to say
  std::stringstream text;
  text << in.rdbuf();
  const auto j = nlohmann::json::parse(text.str(), nullptr, false);
  std::string why;
  if (j.is_discarded() || !j.is_object()) {
    why = "not a settings file";
  } else {
    read_volume(j, "music_volume", s.music_volume, why);
    read_volume(j, "effects_volume", s.effects_volume, why);
    read_extras(j, s, why);
  }
  if (warning && !why.empty()) *warning = file.string() + ": " + why + "; using the defaults";
  return s;
}

bool save_player_settings(const std::filesystem::path& file, const PlayerSettings& s, std::string* error) {
  nlohmann::json j = {{"music_volume", std::clamp(s.music_volume, 0.f, 1.f)},
                      {"effects_volume", std::clamp(s.effects_volume, 0.f, 1.f)},
                      {"ui_scale", std::clamp(s.ui_scale, kMinUiScale, kMaxUiScale)},
                      {"language", s.language},
                      {"captions", s.captions},
                      {"keys", nlohmann::json::object()}};
  for (const auto& [action, names] : s.keys) j["keys"][action] = names;
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  const auto temp = std::filesystem::path(file.string() + ".new");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << j.dump(2) << "\n";
    out.flush();
    if (!out) {
      if (error) *error = "cannot write " + temp.string();
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    if (error) *error = "cannot replace " + file.string() + ": " + ec.message();
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace ob
