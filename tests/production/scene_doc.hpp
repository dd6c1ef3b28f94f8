#pragma once
// Small scenes for the production tests, written as JSON documents in code:
// a walkable ground, the level's ledger and whatever a test places on it.
#include "platform/reflect_json.hpp"
#include "platform/scene.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ob::ptest {

using Json = nlohmann::json;

inline Json vec(float x, float y, float z) { return Json::array({x, y, z}); }
inline std::string refer(const std::string& id) { return "#" + id; }
inline std::string refer(const std::string& id, const std::string& type) { return "#" + id + "/" + type; }

struct SceneDoc {
  Json objects = Json::array();

  Json& add(const std::string& id, Json position = vec(0, 0, 0)) {
    objects.push_back({{"id", id}, {"position", std::move(position)}});
    return objects.back();
  }
  // An object with one component.
  Json& add(const std::string& id, Json position, const std::string& type, Json fields = Json::object()) {
    Json& o = add(id, std::move(position));
    o["components"] = Json::array({{{"type", type}, {"fields", std::move(fields)}}});
    return o;
  }
  static void attach(Json& o, const std::string& type, Json fields = Json::object()) {
    if (!o.contains("components")) o["components"] = Json::array();
    o["components"].push_back({{"type", type}, {"fields", std::move(fields)}});
  }
  Json& label(const std::string& id, const std::string& text = "scene text") {
    return add(id, vec(0, 0, 0), "Label", {{"text", text}});
  }
  Json& rig(const std::string& id) { return add(id, vec(0, 0, 0), "AnimationRig"); }
  Json& audio(const std::string& id) { return add(id, vec(0, 0, 0), "AudioSource", {{"clip", id}}); }
  Json& display(const std::string& id, bool active) {
    Json& o = add(id);
    o["active"] = active;
    return o;
  }

  // 60 x 60 walkable ground with its top at y = 0.
  void ground(float size = 60) {
    Json& g = add("ground", vec(0, -0.5f, 0));
    g["collider"] = {{"shape", "box"}, {"size", vec(size, 1, size)}};
    g["nav"] = {{"walkable", true}};
  }

  // The ledger, with deposit and carried-load labels and the warning rigs.
  void ledger() {
    Json fields = Json::object();
    for (const char* l : {"Barrel_S_Text", "Crystal_S_Text", "Meteorite_S_Text", "Gold_S_Text", "Energy_Text",
                          "D_Barrel_S_Text", "D_Crystal_S_Text", "D_Meteorite_S_Text", "D_Gold_S_Text"}) {
      label(std::string("lbl_") + l);
      fields[l] = refer(std::string("lbl_") + l, "Label");
    }
    for (const char* a : {"Barrel_S_Red_Anim", "Crystal_S_Red_Anim", "Meteorite_S_Red_Anim", "Gold_S_Red_Anim"}) {
      rig(std::string("rig_") + a);
      fields[a] = refer(std::string("rig_") + a, "AnimationRig");
    }
    add("ledger", vec(0, 0, 0), "GameController", std::move(fields));
  }

  // A miner's animation rig: walking while "Run", digging otherwise, with
  // one rock (the event "Add_Resource_S") and one dig sound a second.
  static Json miner_rig() {
    const Json dig_events = Json::array({{{"time", 0.5}, {"message", "Add_Resource_S"}},
                                         {{"time", 0.6}, {"message", "Play_Sound"}}});
    const Json walk = {{"name", "Walk"}, {"when", {{"Run", true}}}};
    const Json dig = {{"name", "Dig"}, {"length", 1}, {"when", {{"Run", false}}}, {"events", dig_events}};
    return {{"default_state", "Walk"}, {"states", Json::array({walk, dig})}};
  }

  std::string text() const { return Json{{"objects", objects}}.dump(); }
};

}  // namespace ob::ptest
