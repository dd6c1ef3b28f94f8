/*
 * Exercises the scene checker, first one world at a time through check_world, then folders of
 * scene files through check_scenes, and last through the built binary. Most tests start from
 * good_base, a JSON scene that breaks no rule, change a copy of it and look for a problem that
 * names the right object. EngineFixture supplies the engine for single scenes, while
 * SceneFolderTest builds its own over a temporary folder, because rules that span levels need real
 * files. Everything rests on good_base staying free of problems: several tests demand an empty
 * list or exactly one entry.
 */
#include "sim/scene_check.hpp"

#include "support/engine_fixture.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

namespace ob {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A small base that every rule of the check is happy with: ground, the
// ledger with its carried visuals, the astronaut with its dig rig and button
// points, one deposit of each kind, the station, an oil field with a barrel
// in play and one in its pool, a miner's pair of triggers, a pickup thief
// and a raider with their spawner, spheres and dead body, a chain of two
// shop elements, a gate, a loader and the tutorial pages.
json good_base() {
  // The order of the first objects matters: the code below reaches the ledger as objects[3], so a
  // new object must go after GameController. References are written "#id" for an object and
  // "#id/Type" for a component on it. The ground is 40 by 40 with its top at y 0 (centre -0.5 plus
  // half of 1), so x and z run from -20 to 20, and the distances used in the tests below follow
  // from that.
  json scene = json::parse(R"({
    "materials": {"Black": [0, 0, 0], "Red": [1, 0, 0]},
    "objects": [
      {"id": "cam", "position": [0, 20, -20], "rotation": [45, 0, 0], "components": [{"type": "Camera"}]},
      {"id": "watcher", "components": [{"type": "InternetController"}]},
      {"id": "ground", "tag": "Clickable", "position": [0, -0.5, 0], "collider": {"shape": "box", "size": [40, 1, 40]},
       "nav": {"walkable": true}},
      {"id": "GameController", "components": [{"type": "GameController", "fields": {}}]},
      {"id": "Spaceman", "tag": "Player", "position": [0, 0, -5], "collider": {"shape": "box", "size": [0.8, 1.8, 0.8]},
       "components": [
         {"type": "NavAgent"},
         {"type": "AnimationRig", "fields": {"default_state": "Idle", "states": [
           {"name": "Idle"},
           {"name": "Dig", "length": 0.8, "when": {"Dig": true},
            "events": [{"time": 0.4, "message": "Play_Dig_Audio"}, {"time": 0.8, "message": "Add_Deposit_S"}]}]}},
         {"type": "Spaceman", "fields": {
           "Anim": "#Spaceman/AnimationRig", "Spaceman_NavAgent": "#Spaceman/NavAgent",
           "GameController": "#GameController/GameController",
           "toCrystal_Position_1": "#crystal_side_1", "toCrystal_Position_2": "#crystal_side_2",
           "toMeteorite_Position_1": "#meteorite_side_1", "toMeteorite_Position_2": "#meteorite_side_2",
           "toGold_Position_1": "#gold_side_1", "toGold_Position_2": "#gold_side_2",
           "toDeposit_Position_1": "#station_side_1", "toDeposit_Position_2": "#station_side_2"}}]},
      {"id": "station", "position": [0, 0, 0], "nav": {"obstacle": true},
       "colliders": [{"shape": "box", "size": [2, 2, 2], "center": [0, 1, 0]},
                     {"shape": "box", "size": [8, 3, 8], "center": [0, 1.5, 0], "trigger": true}],
       "components": [{"type": "SpaceStation", "fields": {"GameController": "#GameController/GameController"}}]},
      {"id": "station_side_1", "position": [-3, 0, 0]},
      {"id": "station_side_2", "position": [3, 0, 0]},
      {"id": "oil_field", "position": [-10, 0, -12], "components": [{"type": "OilSpawn", "fields": {
        "Spawn_Time": 10, "Barell_S": ["#barrel_2"]}}]},
      {"id": "barrel_1", "position": [-8, 0, -8],
       "colliders": [{"shape": "box", "size": [0.6, 0.8, 0.6]}, {"shape": "sphere", "radius": 0.9, "trigger": true}],
       "components": [{"type": "Barell", "fields": {"GameController": "#GameController/GameController",
                                                   "OilSpawn": "#oil_field/OilSpawn"}}]},
      {"id": "barrel_2", "active": false, "position": [-6, 0, -8],
       "colliders": [{"shape": "box", "size": [0.6, 0.8, 0.6]}, {"shape": "sphere", "radius": 0.9, "trigger": true}],
       "components": [{"type": "Barell", "fields": {"GameController": "#GameController/GameController",
                                                   "OilSpawn": "#oil_field/OilSpawn"}}]},
      {"id": "trigger_a", "position": [8, 0, -8], "collider": {"shape": "sphere", "radius": 1, "trigger": true},
       "components": [{"type": "Miner_Trigger", "fields": {"Second_Trigger": "#trigger_b"}}]},
      {"id": "trigger_b", "active": false, "position": [11, 0, -8],
       "collider": {"shape": "sphere", "radius": 1, "trigger": true},
       "components": [{"type": "Miner_Trigger", "fields": {"Second_Trigger": "#trigger_a"}}]},
      {"id": "body", "template": true, "active": false,
       "components": [{"type": "Destroy_sceneObject", "fields": {"Destroy_Time": 3}}]},
      {"id": "spawner", "position": [12, 0, 12], "components": [{"type": "Thief_Teleport", "fields": {
        "Min_Time_Out": 5, "Max_Time_Out": 10, "Thief": "#thief"}}]},
      {"id": "thief_home", "position": [12, 0, 12]},
      {"id": "thief_point", "position": [-8, 0, -10]},
      {"id": "thief", "name": "Thief", "tag": "Thief", "active": false, "position": [12, 0, 12],
       "collider": {"shape": "box", "size": [0.8, 1.6, 0.8]},
       "components": [{"type": "NavAgent"}, {"type": "Thief", "fields": {
         "Point_S": ["#thief_point", "#thief_home"], "Barrel_S": ["#thief_carry"],
         "Thief_Teleport": "#spawner/Thief_Teleport", "Thief_Dead_Template": "#body", "toTeleport": "#thief_home",
         "Max_Health": 3}}]},
      {"id": "thief_carry", "parent": "thief", "active": false},
      {"id": "raid_goal", "position": [2, 0, -8]},
      {"id": "raid_exit", "position": [12, 0, 5]},
      {"id": "sphere_goal", "position": [2, 0, -8], "collider": {"shape": "sphere", "radius": 1.2, "trigger": true},
       "components": [{"type": "Modul_Sphere", "fields": {"Message": "Step_2"}}]},
      {"id": "sphere_exit", "position": [12, 0, 5], "collider": {"shape": "sphere", "radius": 1.2, "trigger": true},
       "components": [{"type": "Modul_Sphere", "fields": {"Message": "Step_3"}}]},
      {"id": "raider", "name": "Thief", "tag": "Raider", "active": false, "position": [12, 0, 12],
       "collider": {"shape": "box", "size": [1, 1.9, 1]},
       "components": [{"type": "NavAgent"}, {"type": "Thief_Arena", "fields": {
         "Thief_Teleport": "#spawner/Thief_Teleport", "Thief_Dead_Template": "#body", "toBase": "#raid_goal",
         "toTeleport": "#thief_home", "Step_2_Pos": "#raid_exit", "GameController": "#GameController/GameController",
         "Thief_Crystal_S": true, "Min_Max_Health": 3, "Max_Max_Health": 5}}]},
      {"id": "machine_1", "active": false},
      {"id": "machine_2", "active": false},
      {"id": "panel_1", "active": false, "components": [{"type": "PriceCorection"}]},
      {"id": "panel_2", "active": false, "components": [{"type": "PriceCorection"}]},
      {"id": "shop_1", "position": [-12, 0, 6], "collider": {"shape": "box", "size": [1, 1, 1]},
       "visual": {"shape": "box", "material": "Black"},
       "components": [{"type": "AnimationRig"}, {"type": "BuyedCheck", "fields": {
         "Index": 1, "Shop_Element": "#machine_1", "GUI_Element": "#panel_1", "Next_Element": "#shop_2",
         "GameController": "#GameController/GameController", "Black": "Black", "Red": "Red"}}]},
      {"id": "shop_2", "position": [-12, 0, 9], "collider": {"shape": "box", "size": [1, 1, 1]},
       "visual": {"shape": "box", "material": "Red"},
       "components": [{"type": "AnimationRig"}, {"type": "BuyedCheck", "fields": {
         "Index": 2, "Shop_Element": "#machine_2", "GUI_Element": "#panel_2",
         "GameController": "#GameController/GameController", "No_Purchase_Priority": true}}]},
      {"id": "gate", "position": [14, 0, -14], "components": [{"type": "Gates", "fields": {
        "Need_Point_S": 1, "GameController": "#GameController/GameController", "Nav_Obstacle": "#gate_door"}}]},
      {"id": "gate_door", "parent": "gate", "collider": {"shape": "box", "size": [4, 3, 0.6]}, "nav": {"obstacle": true}},
      {"id": "gate_point", "parent": "machine_1", "components": [{"type": "Gate_Point", "fields": {
        "Gates": "#gate/Gates", "Timer": 1}}]},
      {"id": "loader_point", "position": [-4, 0, -12]},
      {"id": "loader", "tag": "Loader", "active": false, "position": [-4, 0, -12],
       "components": [{"type": "NavAgent"}, {"type": "Loader", "fields": {
         "Point_S": ["#loader_point"], "GameController": "#GameController/GameController"}}]},
      {"id": "tutorial", "components": [{"type": "Tutorial", "fields": {
        "Prim_Object_Index": 1, "GameController": "#GameController/GameController"}}]}
    ]})");
  json& objects = scene["objects"];
  // Takes the object by value and moves it in. Growing the array can relocate its elements, so a
  // reference to an object itself must not be held across a call.
  auto add = [&](json o) { objects.push_back(std::move(o)); };
  // The ledger's carried visuals, one per unit of each carry limit.
  json& ledger = objects[3]["components"][0]["fields"];
  // The counts have to match what the checker asks for. The short visual array case removes entry
  // 14 of the 15 gold visuals and expects the message "14 entries; 15 are needed", so changing a
  // number here changes that case too.
  const std::array<std::pair<const char*, int>, 4> carried{
      {{"All_Spaceman_Barell_S", 10}, {"All_Spaceman_Crystal_S", 15}, {"All_Spaceman_Meteorite_S", 20},
       {"All_Spaceman_Gold_S", 15}}};
  for (auto [field, n] : carried) {
    ledger[field] = json::array();
    for (int i = 0; i < n; ++i) {
      const std::string id = std::string(field) + "_" + std::to_string(i);
      // Each visual is an inactive child of Spaceman with an id made from its field and index, for
      // example "All_Spaceman_Gold_S_14" for the last gold one.
      add({{"id", id}, {"parent", "Spaceman"}, {"active", false}});
      // The ledger reference survives the calls to add: when the outer array grows, its values are
      // moved and hand over their heap storage, so the nested fields object stays where it is.
      ledger[field].push_back("#" + id);
    }
  }
  // One deposit of each kind, its approach point in front and its button points beside it.
  const std::array<std::tuple<const char*, const char*, double>, 3> deposits{
      {{"Crystal", "CrystalDeposits", -6}, {"Meteorite", "MeteoriteDeposits", 6}, {"Gold", "GoldDeposits", 0}}};
  for (auto [tag, type, x] : deposits) {
    const std::string kind = json(tag).get<std::string>();
    // The lower-case kind builds the ids that the Spaceman fields already refer to, so "Crystal"
    // must give "crystal_side_1" and "crystal_side_2".
    std::string low = kind;
    for (char& ch : low) ch = static_cast<char>(std::tolower(ch));
    // Gold, at x 0, is set further back at z 12, while crystal and meteorite stand at z 6 on
    // either side. This puts the gold deposit beyond z 8, where the later tests place their walls
    // and fences.
    const double z = x == 0 ? 12 : 6;
    // The solid box reaches 1 unit from the centre and the trigger box 3 units. The points added
    // below stand 2.2 units out, which is clear of the solid part and still inside the trigger.
    add({{"id", "deposit_" + low + "_1"},
         {"tag", kind},
         {"position", {x, 0, z}},
         {"nav", {{"obstacle", true}}},
         {"colliders",
          {{{"shape", "box"}, {"size", {2, 1.6, 2}}, {"center", {0, 0.8, 0}}},
           {{"shape", "box"}, {"size", {6, 3, 6}}, {"center", {0, 1.5, 0}}, {"trigger", true}}}},
         {"components", {{{"type", type}, {"fields", {{"destination_Point", "#" + low + "_point"}}}}}}});
    // For crystal this is z 6 - 2.2 = 3.8, inside a trigger that runs from z 3 to 9. The case that
    // moves the point to z -2 leaves that range and must be reported.
    add({{"id", low + "_point"}, {"position", {x, 0, z - 2.2}}});
    add({{"id", low + "_side_1"}, {"position", {x - 2.2, 0, z}}});
    add({{"id", low + "_side_2"}, {"position", {x + 2.2, 0, z}}});
  }
  // Seven pages, all inactive. The cases below drop the last one to get a list of 6, and switch
  // page_3 on to break the rule that pages start hidden.
  json pages = json::array();
  for (int i = 0; i < 7; ++i) {
    const std::string id = "page_" + std::to_string(i);
    add({{"id", id}, {"active", false}});
    pages.push_back("#" + id);
  }
  json loader_pieces = json::array();
  // Nine pieces, so that erasing index 8 leaves the 8 entries which the short loader cargo case
  // expects to see reported.
  for (int i = 0; i < 9; ++i) {
    const std::string id = "loader_piece_" + std::to_string(i);
    add({{"id", id}, {"parent", "loader"}, {"active", false}});
    loader_pieces.push_back("#" + id);
  }
  // The arrays are attached by id once all objects exist, as tutorial and loader sit deep in the
  // list. The loader's fields are at component 1 because its NavAgent comes first.
  for (json& o : objects) {
    if (o["id"] == "tutorial") o["components"][0]["fields"]["All_Page_S"] = pages;
    if (o["id"] == "loader") o["components"][1]["fields"]["Barrel_S"] = loader_pieces;
  }
  return scene;
}

// Returns a reference into the scene, so callers edit it in place. Push new objects first and
// fetch the reference afterwards, since growing the array can invalidate it. An unknown id throws,
// so a misspelt case fails with a clear reason instead of leaving the scene unchanged.
json& object(json& scene, const std::string& id) {
  for (json& o : scene["objects"])
    if (o["id"] == id) return o;
  throw std::runtime_error("fixture has no object " + id);
}

// Gives the fields of the first component of that type on the object. Indexing a mutable json
// value creates a missing key, so a component written without fields gets a null entry here that
// an assignment then turns into an object.
json& fields(json& scene, const std::string& id, const std::string& type) {
  for (json& c : object(scene, id)["components"])
    if (c["type"] == type) return c["fields"];
  throw std::runtime_error(id + " has no " + type);
}

// Drops the first component of the given type and leaves the object in place. If the object has no
// such component the scene stays as it was, while an unknown id still throws from object().
void remove_component(json& scene, const std::string& id, const std::string& type) {
  json& comps = object(scene, id)["components"];
  for (size_t i = 0; i < comps.size(); ++i)
    if (comps[i]["type"] == type) {
      comps.erase(i);
      // Erasing shifts the later components down, so the loop must stop here rather than go on
      // with an index that would skip one.
      return;
    }
}

// Builds a label with a fixed 140 by 24 rect, so whether two of them overlap at the start view
// depends on the world positions passed in. The extra pair of braces around the component makes an
// array holding one object.
json world_label(const std::string& id, const std::string& text, json position) {
  return {{"id", id}, {"position", position}, {"components", {{{"type", "Label"}, {"fields", {
           {"text", text}, {"world_space", true}, {"font_size", 18}, {"rect", {0, 0, 140, 24}}}}}}}};
}

// Puts each problem on its own indented line for a failure message. An empty list gives an empty
// string.
std::string listing(const std::vector<SceneProblem>& problems) {
  std::string out;
  for (auto& p : problems) out += "\n  " + p.text();
  return out;
}

class SceneCheckTest : public test::EngineFixture {
 protected:
  // Goes through the text loader, so a fixture is read the way scene text is and not handed over
  // as a ready-made world. The name counts as well: the end screen test passes "Level_Error" to be
  // excused from a rule that applies under the default name.
  std::vector<SceneProblem> check(const json& scene, const std::string& name = "fixture") {
    load_text(scene.dump(), name);
    return check_world(world());
  }
};

// The control for the rest of the tests. If this one fails, fix good_base or the rule first,
// because the tests that count problems or expect none will fail along with it.
TEST_F(SceneCheckTest, TheSmallBasePassesEveryRule) {
  const auto problems = check(good_base());
  EXPECT_TRUE(problems.empty()) << listing(problems);
}

// One way to break the base. The rule text serves just as the trace label in a failure, and apply
// edits a fresh scene, so a case cannot depend on what an earlier one did.
struct Breakage {
  const char* rule;
  const char* object;  // the object the message must name
  const char* says;    // part of the message
  std::function<void(json&)> apply;
};

// Each case needs one problem that carries both the object id and the piece of text. Other
// problems may come with it, since a single edit can break more than one rule.
TEST_F(SceneCheckTest, EachBrokenRuleIsReportedOnTheObjectThatBreaksIt) {
  const std::vector<Breakage> cases = {
      {"pickup missing from its pool", "barrel_2", "not in the pool",
       [](json& s) { fields(s, "oil_field", "OilSpawn")["Barell_S"] = json::array(); }},
      {"pool lists a pickup in play", "oil_field", "starts active",
       [](json& s) { fields(s, "oil_field", "OilSpawn")["Barell_S"].push_back("#barrel_1"); }},
      {"pickup without a trigger", "barrel_1", "needs a trigger volume",
       [](json& s) { object(s, "barrel_1")["colliders"].erase(1); }},
      {"miner trigger that does not name back", "trigger_a", "does not name it back",
       [](json& s) { fields(s, "trigger_b", "Miner_Trigger")["Second_Trigger"] = "#trigger_b"; }},
      {"both miner triggers active", "trigger_a", "exactly one trigger",
       [](json& s) { object(s, "trigger_b")["active"] = true; }},
      {"thief not named Thief", "thief", "must be named \"Thief\"", [](json& s) { object(s, "thief")["name"] = "Sneak"; }},
      {"dead body that stays", "thief", "does not remove itself",
       [](json& s) { remove_component(s, "body", "Destroy_sceneObject"); }},
      {"dead body that is no template", "raider", "is not a template", [](json& s) { object(s, "body")["template"] = false; }},
      {"deposit without approach point", "deposit_gold_1", "destination_Point is not set",
       [](json& s) { fields(s, "deposit_gold_1", "GoldDeposits").erase("destination_Point"); }},
      {"approach point outside the deposit's volume", "deposit_crystal_1", "outside its trigger volume",
       [](json& s) { object(s, "crystal_point")["position"] = {-6, 0, -2}; }},
      {"button point beside no deposit", "Spaceman", "toGold_Position_2",
       [](json& s) { object(s, "gold_side_2")["position"] = {10, 0, -12}; }},
      {"short visual array", "GameController", "14 entries; 15 are needed",
       [](json& s) { fields(s, "GameController", "GameController")["All_Spaceman_Gold_S"].erase(14); }},
      {"short loader cargo", "loader", "Loader.Barrel_S has 8 entries",
       [](json& s) { fields(s, "loader", "Loader")["Barrel_S"].erase(8); }},
      {"too few tutorial pages", "tutorial", "All_Page_S has 6 entries",
       [](json& s) { fields(s, "tutorial", "Tutorial")["All_Page_S"].erase(6); }},
      {"tutorial page shown at start", "page_3", "must start inactive", [](json& s) { object(s, "page_3")["active"] = true; }},
      {"dig rig without the dig event", "Spaceman", "no event calling Add_Deposit_S",
       [](json& s) {
         // State 1 is "Dig" and its event 1 is the Add_Deposit_S call at 0.8. The audio event at
         // 0.4 stays, so having some event in the state is not enough to pass.
         fields(s, "Spaceman", "AnimationRig")["states"][1]["events"].erase(1);
       }},
      {"raider goal without its sphere", "raider", "sending \"Step_2\"",
       [](json& s) { fields(s, "sphere_goal", "Modul_Sphere")["Message"] = "Step_3"; }},
      {"route point off the mesh", "thief", "off the navigation mesh",
       [](json& s) { object(s, "thief_point")["position"] = {40, 0, 40}; }},
      {"oil field without a period", "oil_field", "Spawn_Time must be above 0",
       [](json& s) { fields(s, "oil_field", "OilSpawn")["Spawn_Time"] = 0; }},
      {"spawner bounds the wrong way round", "spawner", "Min_Time_Out is above Max_Time_Out",
       [](json& s) { fields(s, "spawner", "Thief_Teleport")["Min_Time_Out"] = 20; }},
      {"gate that blocks nothing", "gate", "Nav_Obstacle is not set",
       [](json& s) { fields(s, "gate", "Gates").erase("Nav_Obstacle"); }},
      {"shop panel without prices", "shop_1", "carries no PriceCorection",
       [](json& s) { remove_component(s, "panel_1", "PriceCorection"); }},
      {"bought thing shown from the start", "shop_2", "starts active",
       [](json& s) { object(s, "machine_2")["active"] = true; }},
      {"image of a picture the game cannot draw", "logo", "Image.sprite names the picture \"company_logo\"",
       [](json& s) {
         s["objects"].push_back({{"id", "logo"}, {"components", {{{"type", "Image"},
                                                                   {"fields", {{"sprite", "company_logo"}}}}}}});
       }},
      {"cursor image the game cannot draw", "deposit_gold_1", "cursorPickaxe names the cursor image \"cursor_drill\"",
       [](json& s) { fields(s, "deposit_gold_1", "GoldDeposits")["cursorPickaxe"] = "cursor_drill"; }},
      {"world label under a HUD button at the start view", "sign_a",
       "its label \"Crystal drill\" overlaps the HUD widget \"hud_button\"",
       [](json& s) {
         // The camera stands at (0, 20, -20) pitched 45 degrees down, so its line of sight meets
         // the ground at the origin and this label lands in the middle of the view.
         s["objects"].push_back(world_label("sign_a", "Crystal drill", {0, 0, 0}));
         // The rect is x, y, width and height, so the button covers 500 to 780 across and 280 to
         // 440 down. Its centre is (640, 360), right where the label is drawn.
         s["objects"].push_back({{"id", "hud_button"}, {"components", {{{"type", "Button"},
                                 {"fields", {{"rect", {500, 280, 280, 160}}}}}}}});
       }},
      {"two world labels in one place", "sign_far", "overlaps the label \"Oil pump\" of \"sign_near\"",
       [](json& s) {
         // The camera looks from -z: the nearer label keeps its place.
         s["objects"].push_back(world_label("sign_near", "Oil pump", {0, 0, -1}));
         // From the camera at (0, 20, -20), sign_near is about 27.6 units away and this one about
         // 28.3, so the problem must be reported on sign_far. The 0.3 shift sideways is much too
         // small to separate the two texts.
         s["objects"].push_back(world_label("sign_far", "Power station", {0.3, 0, 0}));
       }},
      {"scene without a connectivity watcher", "(scene)", "carries no InternetController",
       [](json& s) { remove_component(s, "watcher", "InternetController"); }},
      {"rig moving a part its model lacks", "drill", "\"drum\", which model \"driller\" does not have",
       [](json& s) { s["objects"].push_back(json::parse(R"({"id": "drill", "visual": {"model": "driller"},
           "components": [{"type": "AnimationRig", "fields": {"default_state": "Work", "states": [
             {"name": "Work", "parts": [{"part": "bit", "spin": [0, 90, 0]}, {"part": "drum", "spin": [0, 90, 0]}]}]}}]})")); }},
      {"rig moving a part of no model", "pump", "the object draws no model",
       [](json& s) { s["objects"].push_back(json::parse(R"({"id": "pump", "visual": {"shape": "box"},
           "components": [{"type": "AnimationRig", "fields": {"default_state": "Work", "states": [
             {"name": "Work", "parts": [{"part": "head", "swing": [20, 0, 0]}]}]}}]})")); }},
      {"a shape standing in for a modelled kind", "plain_barrel", "where model \"pickup_barrel\" draws",
       [](json& s) {
         // A material of its own ties the modelled barrel and the plain cylinder together, and
         // keeps out the shop boxes, which use Black and Red.
         s["materials"]["Drum"] = {0.2, 0.4, 0.8};
         s["objects"].push_back({{"id", "modelled_barrel"}, {"visual", {{"model", "pickup_barrel"}, {"material", "Drum"}}}});
         // The problem belongs to this object, the one drawn as a shape, and its message names the
         // model that the other object uses with the same material.
         s["objects"].push_back({{"id", "plain_barrel"}, {"visual", {{"shape", "cylinder"}, {"material", "Drum"}}}});
       }},
      {"sound clip nobody designed", "beeper", "clip \"beep\" has no sound design",
       [](json& s) {
         s["objects"].push_back({{"id", "beeper"}, {"components", {{{"type", "AudioSource"}, {"fields", {{"clip", "beep"}}}}}}});
       }},
      {"sound source without a clip", "quiet", "AudioSource has no clip",
       [](json& s) { s["objects"].push_back({{"id", "quiet"}, {"components", {{{"type", "AudioSource"}}}}}); }},
      {"template that would play an undesigned clip", "body", "clip \"Splat\" has no sound design",
       [](json& s) {
         // The body is an inactive template and is not in play at the start, yet its clip has to
         // be checked, because copies made from it would play it.
         object(s, "body")["components"].push_back({{"type", "AudioSource"}, {"fields", {{"clip", "Splat"}}}});
       }},
      // Rules that follow a component reference to its object, and messages that name the
      // field as the scene writes it.
      {"pickup without its spawner", "barrel_1", "Barell.OilSpawn is not set",
       [](json& s) { fields(s, "barrel_1", "Barell").erase("OilSpawn"); }},
      {"pool lists another spawner's pickup", "oil_field_2", "Barell_S lists \"barrel_2\", which belongs to another spawner",
       [](json& s) {
         // barrel_2 names oil_field in its own OilSpawn field and still sits in that pool, so this
         // second listing contradicts the pickup. The period of 10 is the base's own value, which
         // keeps the period rule out of the case.
         s["objects"].push_back({{"id", "oil_field_2"}, {"components", {{{"type", "OilSpawn"}, {"fields", {
                                 {"Spawn_Time", 10}, {"Barell_S", {"#barrel_2"}}}}}}}});
       }},
      {"dig rig on another object", "Spaceman", "Spaceman.Anim is on \"shop_1\"",
       [](json& s) { fields(s, "Spaceman", "Spaceman")["Anim"] = "#shop_1/AnimationRig"; }},
      {"deposit tag without the deposit", "stray_gold", "tagged \"Gold\" but carries no GoldDeposits",
       [](json& s) { s["objects"].push_back({{"id", "stray_gold"}, {"tag", "Gold"}}); }},
      {"training rigs that cut the oil field's period to nothing", "oil_field",
       "OilSpawn.Spawn_Time must stay above 1 second after the cut of its 2 training rig(s)",
       [](json& s) {
         // A period of 3 is above 0 and would pass the plain period rule. It fails through the two
         // rigs added next, which both name this oil field and are counted in the message.
         fields(s, "oil_field", "OilSpawn")["Spawn_Time"] = 3;
         for (const char* id : {"rig_1", "rig_2"})
           s["objects"].push_back({{"id", id}, {"components", {{{"type", "Trainning"},
                                   {"fields", {{"OilSpawn", "#oil_field/OilSpawn"}}}}}}});
       }},
      {"exchange that sends no resource kind", "swap", "Exchange.Send_Index must be a resource kind",
       [](json& s) {
         // The index 4 stands for a value that is no resource kind. The component has no other
         // fields, so further problems on it would not disturb the match.
         s["objects"].push_back({{"id", "swap"}, {"components", {{{"type", "Exchange"}, {"fields", {{"Send_Index", 4}}}}}}});
       }},
      {"sound button picture the game cannot draw", "menu", "Menu.Sound_ON names the picture \"speaker_big\"",
       [](json& s) {
         s["objects"].push_back({{"id", "menu"}, {"components", {{{"type", "Menu"}, {"fields", {{"Sound_ON", "speaker_big"}}}}}}});
       }},
      {"shared panel without its buttons", "shop_1", "is Multifunctional but its GUI_Element \"panel_1\"",
       [](json& s) { fields(s, "shop_1", "BuyedCheck")["Multifunctional"] = true; }},
  };
  // The base is rebuilt for every case so that breakages do not pile up. EXPECT is used inside the
  // loop, so one failing case does not hide the results of those after it.
  for (const Breakage& c : cases) {
    SCOPED_TRACE(c.rule);
    json scene = good_base();
    c.apply(scene);
    const auto problems = check(scene);
    // The object must match exactly, while the message needs just the fragment, so the wording
    // around it can change without touching the table.
    const bool named = std::any_of(problems.begin(), problems.end(), [&](const SceneProblem& p) {
      return p.object == c.object && p.message.find(c.says) != std::string::npos;
    });
    EXPECT_TRUE(named) << "expected a problem on \"" << c.object << "\" saying \"" << c.says << "\"; got:"
                       << listing(problems);
  }
}

// The pictures are read by field name on whatever component carries them: each name the check
// uses is a text field of a component type the game registers, and so is at least one cursor.
TEST(SceneCheckNames, EveryPictureFieldItReadsByNameIsATextFieldOfARegisteredType) {
  const TypeRegistry& registry = TypeRegistry::instance();
  // Searches every registered type for a text field whose name satisfies the given test. It does
  // not matter which type has the field, in line with a check that reads pictures by field name
  // alone.
  auto text_field = [&](const std::function<bool(const std::string&)>& match) {
    for (const std::string& type : registry.names())
      for (const FieldInfo& f : registry.find(type)->fields)
        if (f.kind == "text" && match(f.name)) return true;
    return false;
  };
  // Guards against a renamed field: a name left behind in the checker's list would match nothing,
  // and the picture rule would go quiet without any other test noticing.
  for (const std::string& name : picture_field_names())
    EXPECT_TRUE(text_field([&](const std::string& f) { return f == name; }))
        << "no component type has a text field \"" << name << "\"";
  // Cursor fields are recognised by their prefix, so finding one is enough. rfind with position 0
  // tries just the start of the name: "cursorPickaxe" matches, and a name with "cursor" further in
  // does not.
  EXPECT_TRUE(text_field([](const std::string& f) { return f.rfind("cursor", 0) == 0; }));
}

// Routes are walked as their agents walk them; each case breaks one and expects
// a problem on the walker naming both ends of the route.
TEST_F(SceneCheckTest, ARouteThatCannotBeWalkedIsNamedWithBothEnds) {
  // The wall is 40 wide and centred on x 0, so it reaches both edges of the ground and leaves no
  // way round. At z 8 it parts the thief's home and the raider's start, both at z 12, from their
  // goals at z -10 and z -8.
  const json wall = {{"id", "wall"},
                     {"position", {0, 0, 8}},
                     {"collider", {{"shape", "box"}, {"size", {40, 3, 0.6}}}},
                     {"nav", {{"obstacle", true}}}};
  // The ends are kept as the message prints them: object ids carry their quotes, while "its start"
  // is plain text for a walker that sets out from where it stands.
  struct Case {
    const char* rule;
    const char* walker;
    const char* from;
    const char* to;
    const char* says;
    std::function<void(json&)> apply;
  };
  const std::vector<Case> cases = {
      {"wall across the thief's way", "thief", "\"thief_point\"", "\"thief_home\"", "is cut",
       [&](json& s) { s["objects"].push_back(wall); }},
      {"wall across the raider's way in", "raider", "its start", "\"raid_goal\"", "is cut",
       [&](json& s) { s["objects"].push_back(wall); }},
      {"loader point on a block out of reach", "loader", "\"loader_point\"", "\"loader_point_2\"", "is cut",
       [](json& s) {
         // The block is 2 high and centred at y 1, so its top lies at y 2. It is walkable, which
         // puts mesh under the new point; what is wrong is that nothing leads up there from the
         // ground.
         s["objects"].push_back({{"id", "block"}, {"position", {-14, 1, -14}},
                                 {"collider", {{"shape", "box"}, {"size", {4, 2, 4}}}}, {"nav", {{"walkable", true}}}});
         // Standing at y 2, on top of the block, the point avoids the "off the navigation mesh"
         // problem, so the case tests the cut route itself.
         s["objects"].push_back({{"id", "loader_point_2"}, {"position", {-14, 2, -14}}});
         fields(s, "loader", "Loader")["Point_S"].push_back("#loader_point_2");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    json scene = good_base();
    c.apply(scene);
    const auto problems = check(scene);
    // Requiring "from " and "to " before the names fixes the direction too, so a problem for the
    // way back alone does not satisfy the case.
    const bool named = std::any_of(problems.begin(), problems.end(), [&](const SceneProblem& p) {
      return p.object == c.walker && p.message.find(std::string("from ") + c.from) != std::string::npos &&
             p.message.find(std::string("to ") + c.to) != std::string::npos &&
             p.message.find(c.says) != std::string::npos;
    });
    EXPECT_TRUE(named) << "expected a problem on \"" << c.walker << "\" for the route from " << c.from << " to "
                       << c.to << "; got:" << listing(problems);
  }
}

// A gate that closes the way is no problem while it is closed, as long as the
// way is open once it opens; a paid turret away from the raider's way is.
TEST_F(SceneCheckTest, GatedRoutesPassAndATurretOffTheRaidersWayIsNamed) {
  // One scene is used through the whole test, so the widened gate is still in place when the
  // turret is added and moved.
  json scene = good_base();
  // The gate's door spans the whole ground between the raider's spawn and the base.
  object(scene, "gate")["position"] = {0, 0, 8};
  // gate_door has no position of its own and follows its parent to z 8. With this size it blocks
  // the same strip as the wall in the previous test, where the routes were reported as cut; being
  // the obstacle of a gate is what lets it pass.
  object(scene, "gate_door")["collider"]["size"] = {40, 3, 0.6};
  // The listing runs the check a second time, but the streamed part of the assertion is evaluated
  // on failure alone, so a passing run loads the scene once.
  EXPECT_TRUE(check(scene).empty()) << listing(check(scene));

  // The turret starts inactive, as something still to be bought, and is checked all the same. Its
  // trigger reaches 3 units, and at (-15, 15) the raider's straight way in stays more than 20
  // units off.
  const json turret = {{"id", "turret_paid"},
                       {"active", false},
                       {"position", {-15, 0, 15}},
                       {"colliders",
                        {{{"shape", "box"}, {"size", {1.4, 2, 1.4}}},
                         {{"shape", "sphere"}, {"radius", 3}, {"trigger", true}}}},
                       {"components", {{{"type", "Turret_2"}, {"fields", {{"Lifetime", 30}}}}}}};
  scene["objects"].push_back(turret);
  const auto problems = check(scene);
  // Exactly one problem: the turret is reported once, and the closed gate adds nothing. ASSERT is
  // needed because the next lines read problems[0].
  ASSERT_EQ(problems.size(), 1u) << listing(problems);
  EXPECT_EQ(problems[0].object, "turret_paid");
  EXPECT_NE(problems[0].message.find("meets no raider's way"), std::string::npos) << problems[0].message;
  // Near the raider's way in, it passes.
  object(scene, "turret_paid")["position"] = {6, 0, 0};
  // The straight way from the raider's start (12, 12) to its goal (2, -8) crosses z 0 at x = 12 -
  // 10 * 12 / 20 = 6, which is where the turret now stands.
  EXPECT_TRUE(check(scene).empty()) << listing(check(scene));
}

// A thing standing across the ways (not carved from the mesh, so walkers
// would pass through it) is named on each walker that crosses it; what is
// above the heads, flat on the ground or walked onto by design is not.
TEST_F(SceneCheckTest, AWalkerWhoseRouteCrossesAThingOnTheGroundIsNamed) {
  // The fence has a visual but neither a collider nor a nav entry, so the mesh ignores it and
  // routes run straight through. It spans y 0.3 to 1.3, at body height, and the full width of the
  // ground at z 8.
  const json fence = {{"id", "fence"},
                      {"position", {0, 0.8, 8}},
                      {"visual", {{"shape", "box"}, {"size", {40, 1, 0.3}}}}};
  // In the quiet cases thing is an empty string, and the scene must then have no problems at all,
  // not merely none about the fence.
  struct Case {
    const char* layout;
    const char* thing;  // what the thief is named for crossing; empty: nothing
    std::function<void(json&)> apply;
  };
  const std::vector<Case> cases = {
      {"a fence across the way", "fence", [&](json& s) { s["objects"].push_back(fence); }},
      {"the barrel of a turret not bought yet", "turret_barrel",
       [](json& s) {
         // The base of the turret is inactive and so is everything under it. The barrel must be
         // found even so, because it will stand across the way once the turret appears.
         s["objects"].push_back({{"id", "turret"}, {"active", false}, {"position", {0, 0, 8}},
                                 {"visual", {{"shape", "cylinder"}, {"size", {0.2, 1.8, 0.2}}}}});
         // The position is relative to the turret, so the barrel lies at y 1.5 and z 8 in the
         // world. It is 40 long, which makes it cross the ways even though the turret's own body
         // is just 0.2 wide.
         s["objects"].push_back({{"id", "turret_barrel"}, {"parent", "turret"}, {"position", {0, 1.5, 0}},
                                 {"visual", {{"shape", "box"}, {"size", {40, 0.25, 0.25}}}}});
       }},
      {"a sign above the heads", "",
       [&](json& s) {
         s["objects"].push_back(fence);
         // Centred at y 3 and 1 high, the fence starts at y 2.5, above the tallest collider among
         // the walkers, the raider's 1.9.
         object(s, "fence")["position"] = {0, 3, 8};
       }},
      {"a seam flat on the ground", "",
       [&](json& s) {
         s["objects"].push_back(fence);
         object(s, "fence")["position"] = {0, 0.1, 8};
         // At y 0.1 and 0.1 thick it covers y 0.05 to 0.15. Both the position and the size have to
         // change, as the original height of 1 would still reach up into the walkers.
         object(s, "fence")["visual"]["size"] = {40, 0.1, 0.3};
       }},
      {"a marking drawn as a plane", "",
       [&](json& s) {
         s["objects"].push_back(fence);
         // Position and size stay those of the reported fence, so the shape alone has to excuse
         // it.
         object(s, "fence")["visual"]["shape"] = "plane";
       }},
      {"a step of walkable ground", "",
       [&](json& s) {
         s["objects"].push_back(fence);
         // This is the tag the ground object carries. Nothing else changes from the reported
         // fence, so the tag alone marks it as something to walk on.
         object(s, "fence")["tag"] = "Clickable";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    json scene = good_base();
    c.apply(scene);
    const auto problems = check(scene);
    if (!*c.thing) {
      EXPECT_TRUE(problems.empty()) << listing(problems);
      continue;
    }
    // All three have to cross z 8: the thief and the raider start from z 12, and Spaceman goes up
    // to the gold deposit, whose approach point is at z 9.8. The loader is left out, as its one
    // route point lies at z -12.
    for (const char* walker : {"thief", "raider", "Spaceman"}) {
      const bool named = std::any_of(problems.begin(), problems.end(), [&](const SceneProblem& p) {
        return p.object == walker && p.message.find("the route from ") != std::string::npos &&
               p.message.find(std::string("crosses the footprint of \"") + c.thing + "\"") != std::string::npos;
      });
      EXPECT_TRUE(named) << "expected \"" << walker << "\" named for crossing \"" << c.thing << "\"; got:"
                         << listing(problems);
    }
  }
}

// The counterpart of the two label cases in the table of broken rules: here labels and widgets are
// laid out so that the start view must raise no problem.
TEST_F(SceneCheckTest, LabelsClearOfEachOtherOrUnderAnOpenPanelPassTheStartView) {
  struct Case {
    const char* name;
    std::function<void(json&)> apply;
  };
  const std::vector<Case> cases = {
      // Far apart on the ground: one left, one right of the view.
      {"apart", [](json& s) {
         s["objects"].push_back(world_label("sign_a", "Crystal drill", {-6, 0, 0}));
         s["objects"].push_back(world_label("sign_b", "Oil pump", {6, 0, 0}));
       }},
      // A dialog that holds off world taps covers labels only while it is open.
      {"under a panel", [](json& s) {
         s["objects"].push_back(world_label("sign_a", "Crystal drill", {0, 0, 0}));
         // The image covers 340 to 940 across and 160 to 560 down, so the label at the origin is
         // behind it. The dialog carries a GUICheckController, which sets it apart from an
         // ordinary HUD widget.
         s["objects"].push_back({{"id", "dialog"}, {"components", {
             {{"type", "GUICheckController"}, {"fields", {{"GameController", "#GameController/GameController"}}}},
             {{"type", "Image"}, {"fields", {{"rect", {340, 160, 600, 400}}}}}}}});
         // The rect equals that of the hud_button which was reported above. Being a child of the
         // dialog is the difference, so the exemption has to reach the whole panel and not just
         // the object with the controller.
         s["objects"].push_back({{"id", "dialog_button"}, {"parent", "dialog"}, {"components", {{{"type", "Button"},
                                 {"fields", {{"rect", {500, 280, 280, 160}}}}}}}});
       }},
      // Behind the camera or off the screen, a label is not in the start view at all.
      {"out of view", [](json& s) {
         // This label is exactly level with the camera: the offset (0, -20, -20) along the view
         // direction (0, -0.707, 0.707) gives a depth of about 0. The next one, at z -40.2, is
         // slightly behind. The pair covers the edge where a projection has no usable depth to
         // divide by.
         s["objects"].push_back(world_label("sign_a", "Crystal drill", {0, 0, -40}));
         s["objects"].push_back(world_label("sign_b", "Crystal drill", {0, 0, -40.2}));
         // These two are 0.2 apart and would overlap if they were drawn. At x 300 they lie far to
         // the side of the view, so their overlap must not count.
         s["objects"].push_back(world_label("sign_c", "Oil pump", {300, 0, 0}));
         s["objects"].push_back(world_label("sign_d", "Oil pump", {300.2, 0, 0}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json scene = good_base();
    c.apply(scene);
    const auto problems = check(scene);
    EXPECT_TRUE(problems.empty()) << listing(problems);
  }
}

// Removing the watcher from a scene named "fixture" is reported on "(scene)" in the table above.
// The same edit passes here because of the scene name alone.
TEST_F(SceneCheckTest, TheEndScreenNeedsNoConnectivityWatcher) {
  json scene = good_base();
  remove_component(scene, "watcher", "InternetController");
  const auto problems = check(scene, "Level_Error");
  EXPECT_TRUE(problems.empty()) << listing(problems);
}

// Scene files in a folder of their own, for the rules that span scenes.
class SceneFolderTest : public testing::Test {
 protected:
  SceneFolderTest() {
    // mkdtemp replaces the six X characters in the buffer it is given, which is why the pattern is
    // a writable string and is copied to dir_ after the call succeeds.
    std::string pattern = (fs::temp_directory_path() / "ob_scene_check_XXXXXX").string();
    if (mkdtemp(pattern.data())) dir_ = pattern;
    EngineConfig config;
    config.scenes_dir = dir_;
    // The engine is created after the folder, since its configuration has to hold the final path
    // of the scenes.
    engine_ = std::make_unique<Engine>(config, store_);
  }
  ~SceneFolderTest() override {
    // The engine goes first, so that it no longer exists when its scenes folder is deleted.
    engine_.reset();
    std::error_code ec;
    // The error_code form does not throw on a file system error. An exception leaving a destructor
    // would end the whole test run.
    fs::remove_all(dir_, ec);
  }
  // The stream is a temporary that closes at the end of the statement, so the file is complete on
  // disk before a check reads it. The scene's name is the file name without ".json".
  void write(const std::string& name, const json& scene) { std::ofstream(dir_ / (name + ".json")) << scene.dump(); }

  // Members are destroyed in reverse order, so engine_ stays last, after the store it was built
  // with.
  fs::path dir_;
  MemoryStore store_;
  std::unique_ptr<Engine> engine_;
};

TEST_F(SceneFolderTest, AShopIndexUsedInBothLevelsIsReportedOnTheSecond) {
  json first = good_base();
  // Without index 58 the first level would add a problem of its own, as the next test shows, and
  // the count of one below would not hold.
  fields(first, "shop_2", "BuyedCheck")["Index"] = 58;  // the element that opens the second level
  json second = good_base();
  fields(second, "shop_1", "BuyedCheck")["Index"] = 3;
  // Level_1 now uses 1 and 58, and Level_2 uses 3 and 1, so 1 is the single clash. Moving shop_1
  // to 3 first avoids a duplicate inside Level_2 and a second clash with Level_1.
  fields(second, "shop_2", "BuyedCheck")["Index"] = 1;
  write("Level_1", first);
  write("Level_2", second);
  // Level_1 comes first in the list, so its use of the index stands and the one in Level_2 is
  // reported.
  const auto problems = check_scenes(*engine_, {"Level_1", "Level_2"});
  ASSERT_EQ(problems.size(), 1u) << listing(problems);
  EXPECT_EQ(problems[0].scene, "Level_2");
  EXPECT_EQ(problems[0].object, "shop_2");
  EXPECT_NE(problems[0].message.find("Index 1 is already used by Level_1/shop_1"), std::string::npos)
      << problems[0].message;
}

TEST_F(SceneFolderTest, TheFirstLevelMustHoldTheElementThatOpensTheSecond) {
  // The base uses the indexes 1 and 2, so the absence of 58 is the one thing wrong with it as a
  // first level.
  write("Level_1", good_base());
  const auto problems = check_scenes(*engine_, {"Level_1"});
  ASSERT_EQ(problems.size(), 1u) << listing(problems);
  EXPECT_NE(problems[0].message.find("Index 58"), std::string::npos);
}

TEST_F(SceneFolderTest, ASceneThatDoesNotLoadIsAProblemNamingTheFile) {
  // The JSON itself is valid and the component type is unknown, so the failure comes from building
  // the scene and not from parsing it.
  std::ofstream(dir_ / "Level_2.json") << R"({"objects": [{"id": "a", "components": [{"type": "NoSuchThing"}]}]})";
  const auto problems = check_scenes(*engine_, {"Level_2"});
  ASSERT_EQ(problems.size(), 1u);
  // With no world loaded there is no object to blame, so the problem sits on "(scene)". The failed
  // load comes back as an entry in the list and does not escape check_scenes as an exception.
  EXPECT_EQ(problems[0].object, "(scene)");
  EXPECT_NE(problems[0].message.find("NoSuchThing"), std::string::npos) << problems[0].message;
}

// The scenes the game ships with.
class GameScenesTest : public test::EngineFixture {};

TEST_F(GameScenesTest, EverySceneOfTheGameLoadsAndPassesTheCheck) {
  const auto problems = check_scenes(engine(), game_scenes());
  EXPECT_TRUE(problems.empty()) << listing(problems);
}

// `orebase check-scenes`, as the build runs it.
struct CommandResult {
  // Holds -1 when the command could not be started or did not exit normally, so it cannot be
  // mistaken for the codes 0 and 1 that the test expects.
  int code;
  std::string out;
};

// Runs through the shell, with error output merged into the same text. The arguments are passed on
// as written, so callers have to put quotes around paths themselves.
CommandResult run_binary(const std::string& args) {
  const std::string command = std::string("'") + OREBASE_BINARY + "' " + args + " 2>&1";
  CommandResult r{-1, {}};
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
  // Reached once the output has been read to its end, so the command is not held up on a full
  // pipe. pclose returns a wait status and not an exit code, which is why the next line has to
  // unpack it.
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST_F(SceneFolderTest, TheCommandPassesTheGamesScenesAndFailsABrokenOne) {
  // The data folder is kept inside the temporary one, so the command leaves a player's own saves
  // alone and the fixture removes everything afterwards. The trailing space separates it from the
  // options that follow.
  const std::string data = "--data-dir '" + (dir_ / "data").string() + "' ";
  // No scene is named after check-scenes, and the closing message speaks of every scene. The
  // second run below names one scene and so limits the check to it.
  const CommandResult good = run_binary(data + "--scenes '" + OREBASE_SOURCE_SCENES + "' check-scenes");
  EXPECT_EQ(good.code, 0) << good.out;
  EXPECT_NE(good.out.find("every scene passes"), std::string::npos) << good.out;

  json broken = good_base();
  object(broken, "thief")["name"] = "Sneak";
  // The broken scene gets a folder of its own, which has to exist first because opening an output
  // file does not create directories.
  fs::create_directories(dir_ / "broken");
  std::ofstream(dir_ / "broken" / "Level_2.json") << broken.dump();
  const CommandResult bad = run_binary(data + "--scenes '" + (dir_ / "broken").string() + "' check-scenes Level_2");
  EXPECT_EQ(bad.code, 1) << bad.out;
  // Pins the whole printed line: scene name, object id, then the message. The object id "thief"
  // and the required name "Thief" are different things and differ in case.
  EXPECT_NE(bad.out.find("Level_2: object \"thief\": Thief must be named \"Thief\""), std::string::npos) << bad.out;
}

}  // namespace
}  // namespace ob
