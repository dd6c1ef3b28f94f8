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
    if (j.contains("full_resolution")) {
      if (j["full_resolution"].is_boolean()) s.full_resolution = j["full_resolution"].get<bool>();
      else why += std::string(why.empty() ? "" : "; ") + "full_resolution is not true or false";
    }
  }
  if (warning && !why.empty()) *warning = file.string() + ": " + why + "; using the defaults";
  return s;
}

bool save_player_settings(const std::filesystem::path& file, const PlayerSettings& s, std::string* error) {
  const nlohmann::json j = {{"music_volume", std::clamp(s.music_volume, 0.f, 1.f)},
                            {"effects_volume", std::clamp(s.effects_volume, 0.f, 1.f)},
                            {"full_resolution", s.full_resolution}};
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
