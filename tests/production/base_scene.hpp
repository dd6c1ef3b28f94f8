/*
 * Turns a set of counts and periods into the text of one scene. base_scene fills a single
 * SceneDoc, field by field and then machine by machine, and returns its text; the Field table
 * supplies the positions, class names and tags used along the way. Objects point to one another by
 * id strings put together from a prefix and an index, often before the target has been added, so
 * an id must be spelled the same way where it is added and where it is referred to. The pickup
 * grid, the spawner pools and the carrier routes all derive from the same Field entry and pickup
 * count, which keeps them in step when the config changes.
 */
#pragma once
// A whole production base as one scene: the four pickup fields with their
// spawners, every machine, the robots and drones, and (for the soak tests) an
// astronaut and a thief of every kind that the test moves around.
//
// Shared by the soak and ledger tests and by bench/bench_production.cpp, so it
// includes its neighbours by plain name.
#include "scene_doc.hpp"

#include <string>
#include <vector>

namespace ob::ptest {

// Most counts drive a plain loop, so zero leaves that kind out of the scene. heavy_per_kind is the
// exception: it is also the divisor that deals pickups out to spawners, so it must be at least 1
// whenever pickups_per_kind is above zero. The defaults give 80 pickups, 20 of them out of play.
struct BaseConfig {
  int pickups_per_kind = 20;
  int pooled_per_kind = 5;  // of those, out of play at the start
  float oil_period = 6;
  int rigs = 1;
  int drillers_per_kind = 1;
  int pumps = 1;
  int stations = 1;
  int batteries = 1;
  int heavy_per_kind = 1;
  float heavy_period = 8;
  int heavy_oil = 1;
  int exchanges = 1;
  int miners = 1;
  int loaders = 1;
  int collectors_per_kind = 1;
  int route_drones_per_kind = 1;
  bool astronaut_and_thieves = false;
};

// The fixed place of pickup i of a field: rows of five, 3 apart.
struct Field {
  const char* kind;     // id prefix of its pickups
  const char* type;     // pickup class
  const char* spawner;  // spawner class
  const char* pool;     // the spawner's pool field
  const char* thief;    // thief tag
  float x0, z0;
  // Column is i % 5 and row is i / 5, so pickup 7 sits in column 2 of row 1, at x0 + 6, z0 + 3.
  glm::vec3 at(int i) const { return {x0 + 3.f * (i % 5), 0.5f, z0 + 3.f * (i / 5)}; }
  // Rounds up, so a part-filled last row still counts: 20 pickups give 4 rows, 21 give 5 and 0
  // gives none.
  int rows(int n) const { return (n + 4) / 5; }
};
// The order matters: the loader takes its field from index 0, and the route drones pick theirs by
// the indexes 1 to 3. The corners put the fields in four separate quadrants, with columns at x -22
// to -10 or 10 to 22.
inline const Field kFields[] = {
    {"barrel", "Barell", "OilSpawn", "Barell_S", "Thief", -22, -22},
    {"crystal", "Crystal", "HeavyMachineryCry", "Rock_S", "Thief_Crystal_S", 10, -22},
    {"gold", "Gold", "HeavyMachineryGold", "Rock_S", "Thief_Gold", -22, 13},
    {"asteroid", "Asteroid", "HeavyMachinery", "Rock_S", "Thief_Asteroid", 10, 13},
};

// A path over every row of a field and on to a point outside it, where loads are dropped.
inline std::vector<glm::vec3> serpentine(const Field& f, int pickups, float y, glm::vec3 drop) {
  std::vector<glm::vec3> out;
  for (int r = 0; r < f.rows(pickups); ++r) {
    const float z = f.z0 + 3.f * r;
    // The columns run from x0 to x0 + 12, so each pass starts and ends 1 beyond the outer pickups
    // and covers the whole row.
    const float a = f.x0 - 1, b = f.x0 + 13;
    // Even rows run from a to b and odd rows back from b to a, so the step to the next row is a
    // short move of 3 in z. Twenty pickups give 8 row points plus the drop, 9 in all; with no
    // pickups the path is the drop alone.
    out.push_back({r % 2 ? b : a, y, z});
    out.push_back({r % 2 ? a : b, y, z});
  }
  out.push_back(drop);
  return out;
}
// Takes the signs of the field's corner, so the crystal field at (10, -22) drops at (27, 0, -27).
// An x of 27 either way lies past the ends of the row passes, so the point stays outside the field
// however many rows there are.
inline glm::vec3 drop_point(const Field& f) { return {f.x0 < 0 ? -27.f : 27.f, 0, f.z0 < 0 ? -27.f : 27.f}; }

// Barrels share the one spawner called "field", and returning early means "of" is not used for
// them. Other kinds are dealt out in turn: with two spawners, crystal pickup 3 belongs to
// hm_crystal1. These ids must match the ones given to the spawners in base_scene.
inline std::string spawner_id(const Field& f, int n, int of) {
  if (std::string(f.type) == "Barell") return "field";
  return std::string("hm_") + f.kind + std::to_string(n % of);
}

// Each object returned by add is finished before the next one is added, so the code does not rely
// on such a reference staying valid while the document grows. Keep to that order when adding
// fields.
inline std::string base_scene(const BaseConfig& c) {
  SceneDoc doc;
  doc.ground(64);
  doc.ledger();
  const std::string gc = refer("ledger", "GameController");
  // A machine object carrying its own animation rig and rate label.
  auto machine = [&](const std::string& id, const std::string& type, Json fields, bool rig = true, bool label = true) {
    // The fields passed in may already refer to the rig and label of this same id, which are
    // attached just below. A caller that turns either off must not refer to it.
    Json& o = doc.add(id, vec(0, 0, 0), type, std::move(fields));
    if (rig) SceneDoc::attach(o, "AnimationRig");
    if (label) SceneDoc::attach(o, "Label", {{"text", "scene text"}});
  };

  // Pickups and their spawners.
  for (const Field& f : kFields) {
    const bool oil = std::string(f.type) == "Barell";
    const int spawners = oil ? 1 : c.heavy_per_kind;
    // Starting from empty arrays keeps the pool of a spawner with no pooled pickups an empty list.
    std::vector<Json> pools(static_cast<size_t>(spawners), Json::array());
    for (int i = 0; i < c.pickups_per_kind; ++i) {
      const std::string id = f.kind + std::to_string(i);
      const glm::vec3 p = f.at(i);
      const std::string sp = spawner_id(f, i, spawners);
      auto& o = doc.add(id, vec(p.x, p.y, p.z), f.type,
                        {{"GameController", gc}, {f.spawner, refer(sp, f.spawner)}, {"cursorNull", "null"},
                         {"cursorHand", "hand"}});
      // A solid box with a slightly larger trigger sphere around it, both on the same pickup.
      o["colliders"] = {{{"shape", "box"}, {"size", vec(0.5f, 0.5f, 0.5f)}},
                        {{"shape", "sphere"}, {"radius", 0.6f}, {"trigger", true}}};
      // The first pickups of the field are the pooled ones. The pool index uses the same remainder
      // as spawner_id, so a pickup lands in the pool of the very spawner it refers to: with 5
      // pooled and 2 spawners, the first holds 0, 2 and 4 and the second 1 and 3.
      if (i < c.pooled_per_kind) {
        o["active"] = false;
        pools[static_cast<size_t>(oil ? 0 : i % spawners)].push_back(refer(id));
      }
    }
    if (oil) {
      doc.add("tt", vec(0, 0, 0));
      // There is one oil spawner whatever the config says, and every rig below refers to it by
      // this id.
      machine("field", "OilSpawn",
              {{"Barell_S", pools[0]}, {"Spawn_Time", c.oil_period}, {"Animator", refer("field", "AnimationRig")},
               {"Spawn_Time_Text", refer("field", "Label")}});
    } else {
      for (int s = 0; s < spawners; ++s) {
        // Must build the same id as spawner_id, since the pickups added above already refer to it.
        const std::string id = std::string("hm_") + f.kind + std::to_string(s);
        doc.label(id + "_need_text");
        doc.display(id + "_working", false);
        doc.display(id + "_need", false);
        machine(id, f.spawner,
                {{"Spawn_Time_Text", refer(id, "Label")}, {"Animator", refer(id, "AnimationRig")},
                 {"Spawn_Time", c.heavy_period}, {"GameController", gc}, {"Oil_Nedded", c.heavy_oil},
                 {"Need_Oil_Text", refer(id + "_need_text", "Label")}, {"Working_Box", refer(id + "_working")},
                 {"Need_Oil", refer(id + "_need")}, {"Rock_S", pools[static_cast<size_t>(s)]}});
      }
    }
  }

  // Machines that work the deposits.
  for (int i = 0; i < c.rigs; ++i) {
    const std::string id = "rig" + std::to_string(i);
    doc.rig(id + "_bar");
    doc.display(id + "_working", false);
    doc.display(id + "_need", false);
    machine(id, "Trainning",
            {{"Animator", refer(id, "AnimationRig")}, {"Bar", refer(id + "_bar", "AnimationRig")},
             {"GameController", gc}, {"Canvas_Working", refer(id + "_working")},
             {"Canvas_Need_Energy", refer(id + "_need")}, {"OilSpawn", refer("field", "OilSpawn")}},
            true, false);
  }
  // The three classes differ in the name of their amount field, so the table carries that name
  // along with the type and the id prefix.
  const struct {
    const char* type;
    const char* amount;
    const char* id;
  } drillers[] = {{"Driller_Asteroid", "Add_Asteroid_S", "drill_asteroid"},
                  {"Driller_Crystal_S", "Add_Crystal_S", "drill_crystal"},
                  {"Driller_Gold", "Add_Gold", "drill_gold"}};
  for (const auto& d : drillers)
    for (int i = 0; i < c.drillers_per_kind; ++i) {
      const std::string id = d.id + std::to_string(i);
      doc.add(id + "_spin", vec(0, 0, 0), "Rotate");
      // The index shifts both period and amount, so machines of one kind differ: the third has a
      // Spawn_Time of 22 and an amount of 5.
      machine(id, d.type,
              {{"Spawn_Time", 20 + i}, {"Animator", refer(id, "AnimationRig")}, {"Spawn_Time_Text", refer(id, "Label")},
               {d.amount, 3 + i}, {"GameController", gc}, {"Rotate", refer(id + "_spin", "Rotate")}});
    }
  for (int i = 0; i < c.pumps; ++i) {
    const std::string id = "pump" + std::to_string(i);
    machine(id, "Oil_Pump_Auto",
            {{"Spawn_Time", 15}, {"Animator", refer(id, "AnimationRig")}, {"Spawn_Time_Text", refer(id, "Label")},
             {"Add_Barrel_S", 2}, {"GameController", gc}});
  }
  for (int i = 0; i < c.stations; ++i) {
    const std::string id = "station" + std::to_string(i);
    machine(id, "Power_Station", {{"Animator", refer(id, "AnimationRig")}, {"Spawn_Time", 10}, {"GameController", gc}},
            true, false);
  }
  for (int i = 0; i < c.batteries; ++i) {
    const std::string id = "battery" + std::to_string(i);
    machine(id, "SolarBattery",
            {{"Animator", refer(id, "AnimationRig")}, {"Spawn_Time", 30}, {"Spawn_Time_Text", refer(id, "Label")},
             {"GameController", gc}});
  }
  for (int i = 0; i < c.exchanges; ++i) {
    const std::string id = "exchange" + std::to_string(i);
    for (const char* a : {"_error", "_transfer", "_click"}) doc.audio(id + a);
    machine(id, "Exchange",
            {{"GameController", gc}, {"Error_Sound", refer(id + "_error", "AudioSource")},
             {"Transfer_Sound", refer(id + "_transfer", "AudioSource")},
             {"Click_Sound", refer(id + "_click", "AudioSource")}, {"Animator", refer(id, "AnimationRig")}},
            true, false);
  }

  // Robots on the mesh.
  for (int i = 0; i < c.miners; ++i) {
    const std::string id = "miner" + std::to_string(i);
    // Each miner has its own lane, 4 apart in x, wider than its trigger boxes so that neighbouring
    // lanes do not overlap. The rock is at z -6, the base at z 6, and the miner starts halfway
    // between.
    const float x = -4.f + 4.f * i;
    doc.add(id + "_rock", vec(x, 0, -6));
    doc.add(id + "_base", vec(x, 0, 6));
    // The two triggers name each other as Second_Trigger, and only the one at the rock starts
    // active.
    for (int end = 0; end < 2; ++end) {
      const std::string t = id + (end ? "_at_base" : "_at_rock");
      auto& o = doc.add(t, vec(x, 0, end ? 6.f : -6.f), "Miner_Trigger",
                        {{"Second_Trigger", refer(id + (end ? "_at_rock" : "_at_base"))}});
      o["collider"] = {{"shape", "box"}, {"size", vec(1.5f, 2, 1.5f)}, {"trigger", true}};
      o["active"] = end == 0;
    }
    Json pieces = Json::array();
    // Five pieces, one more than Max_Rock_S, so an index equal to the maximum of 4 is still inside
    // the list.
    for (int p = 0; p <= 4; ++p) {
      doc.display(id + "_piece" + std::to_string(p), false);
      pieces.push_back(refer(id + "_piece" + std::to_string(p)));
    }
    doc.audio(id + "_dig");
    doc.audio(id + "_transfer");
    auto& m = doc.add(id, vec(x, 0, 0));
    m["tag"] = "Miner";
    m["collider"] = {{"shape", "sphere"}, {"radius", 0.4f}};
    SceneDoc::attach(m, "AnimationRig", SceneDoc::miner_rig());
    SceneDoc::attach(m, "NavAgent", {{"speed", 3}});
    // The remainder varies the dig flags: miner 0 has crystal and gold set, miner 1 asteroid and
    // gold, miner 2 gold alone, and then the pattern repeats.
    SceneDoc::attach(m, "Miner",
                     {{"Animator", refer(id, "AnimationRig")}, {"Dig_Sound", refer(id + "_dig", "AudioSource")},
                      {"Transfer_Sound", refer(id + "_transfer", "AudioSource")}, {"toRock", refer(id + "_rock")},
                      {"toBase", refer(id + "_base")}, {"Rock_S_inBackpack", pieces}, {"Max_Rock_S", 4},
                      {"GameController", gc}, {"dig_Crystal_S", i % 3 == 0}, {"dig_Asteroid_S", i % 3 == 1},
                      {"dig_Gold", true}});
  }
  const Field& oil = kFields[0];
  for (int i = 0; i < c.loaders; ++i) {
    const std::string id = "loader" + std::to_string(i);
    Json route = Json::array();
    // All loaders follow the same path at ground height, but each gets waypoint objects of its own
    // under its own id.
    const auto points = serpentine(oil, c.pickups_per_kind, 0, drop_point(oil));
    for (size_t p = 0; p < points.size(); ++p) {
      const std::string pid = id + "_w" + std::to_string(p);
      doc.add(pid, vec(points[p].x, points[p].y, points[p].z));
      route.push_back(refer(pid));
    }
    Json cargo = Json::array();
    for (int p = 0; p < 9; ++p) {
      doc.display(id + "_cargo" + std::to_string(p), false);
      cargo.push_back(refer(id + "_cargo" + std::to_string(p)));
    }
    auto& l = doc.add(id, vec(-25.f + 0.5f * i, 0, -25.f));
    l["tag"] = "Loader";
    l["collider"] = {{"shape", "sphere"}, {"radius", 0.4f}};
    SceneDoc::attach(l, "NavAgent", {{"speed", 4}});
    SceneDoc::attach(l, "Loader", {{"Barrel_S", cargo}, {"Point_S", route}, {"GameController", gc}});
  }

  // Drones.
  const struct {
    const char* type;
    const char* visuals;
    const char* spot;
    const char* id;
    float x;
  } collectors[] = {{"Crystal_Drone", "local_Crystal_S", "Crystal_S", "cdrone_crystal", 28},
                    {"GoldDrone", "local_Gold_S", "Gold", "cdrone_gold", -28}};
  for (const auto& d : collectors)
    for (int i = 0; i < c.collectors_per_kind; ++i) {
      const std::string id = d.id + std::to_string(i);
      // Spot and unload point share height and z, so the trip is a straight 28 along x. Drones of
      // one kind are 2 apart in z, and each starts at its unload point.
      doc.add(id + "_spot", vec(d.x, 3, 2.f * i));
      doc.add(id + "_unload", vec(0, 3, 2.f * i));
      Json visuals = Json::array();
      for (int p = 0; p < 6; ++p) {
        doc.display(id + "_v" + std::to_string(p), false);
        visuals.push_back(refer(id + "_v" + std::to_string(p)));
      }
      for (const char* a : {"_digging", "_transfer"}) doc.audio(id + a);
      doc.label(id + "_count");
      doc.label(id + "_need_text");
      doc.display(id + "_working", true);
      doc.display(id + "_need", false);
      auto& o = doc.add(id, vec(0, 3, 2.f * i), d.type,
                        {{d.visuals, visuals}, {d.spot, refer(id + "_spot")}, {"Deposit", refer(id + "_unload")},
                         {"GameController", gc}, {"Animation", refer(id, "ClipPlayer")}, {"Run", "run"}, {"Dig", "dig"},
                         {"Digging_Audio", refer(id + "_digging", "AudioSource")},
                         {"Transfer_Audio", refer(id + "_transfer", "AudioSource")},
                         {"local_Text", refer(id + "_count", "Label")}, {"Needed_Energy", 2},
                         {"Need_Energy_Text", refer(id + "_need_text", "Label")},
                         {"Working_Box", refer(id + "_working")}, {"Need_Energy", refer(id + "_need")}});
      // The clip names must match the Run and Dig values given above.
      SceneDoc::attach(o, "ClipPlayer", {{"clips", Json::array({"run", "dig"})}});
    }
  const struct {
    const char* type;
    const char* visuals;
    const char* tag;
    int field;
  } routes[] = {{"Crystal_Drone_2", "local_Crystal_S", "Crystal_Drone", 1},
                {"Gold_Drone_2", "local_Gold_S", "Gold_Drone", 2},
                {"Asteroid_Drone_2", "local_Asteroid_S", "Asteroid_Drone", 3}};
  for (const auto& d : routes)
    for (int i = 0; i < c.route_drones_per_kind; ++i) {
      // The index picks the entry in kFields, so the route, the drop and the id prefix all come
      // from the field whose pickups the drone carries.
      const Field& f = kFields[d.field];
      const std::string id = std::string("rdrone_") + f.kind + std::to_string(i);
      glm::vec3 drop = drop_point(f);
      // Raises the drop from the ground to 0.5, the height of the pickups and of the rest of the
      // route, so the drone flies level and passes through the pickup centres.
      drop.y = 0.5f;
      const auto points = serpentine(f, c.pickups_per_kind, 0.5f, drop);
      Json route = Json::array();
      for (size_t p = 0; p < points.size(); ++p) {
        const std::string pid = id + "_p" + std::to_string(p);
        doc.add(pid, vec(points[p].x, points[p].y, points[p].z));
        route.push_back(refer(pid));
      }
      Json visuals = Json::array();
      for (int p = 0; p < 6; ++p) {
        doc.display(id + "_v" + std::to_string(p), false);
        visuals.push_back(refer(id + "_v" + std::to_string(p)));
      }
      doc.audio(id + "_transfer");
      doc.label(id + "_count");
      doc.label(id + "_need_text");
      doc.display(id + "_working", true);
      doc.display(id + "_need", false);
      // Drones start at the drop, the last point of their route, spread 0.5 apart in z.
      auto& o = doc.add(id, vec(drop.x, drop.y, drop.z + 0.5f * i), d.type,
                        {{d.visuals, visuals}, {"Point_S", route}, {"GameController", gc},
                         {"Transfer_Audio", refer(id + "_transfer", "AudioSource")},
                         {"local_Text", refer(id + "_count", "Label")}, {"Needed_Energy", 1},
                         {"Need_Energy_Text", refer(id + "_need_text", "Label")},
                         {"Working_Box", refer(id + "_working")}, {"Need_Energy", refer(id + "_need")}});
      o["tag"] = d.tag;
      o["collider"] = {{"shape", "sphere"}, {"radius", 0.3f}};
    }

  if (c.astronaut_and_thieves) {
    auto& w = doc.add("walker", vec(0, 0, 0), "NavAgent", {{"speed", 5}});
    w["tag"] = "Player";
    w["collider"] = {{"shape", "sphere"}, {"radius", 0.4f}};
    for (const Field& f : kFields) {
      // The four thieves start at one spot, at z 30, beyond the last row of a default field at z
      // 22. The id is the tag with a prefix, so the one for barrels is thief_Thief.
      auto& t = doc.add(std::string("thief_") + f.thief, vec(0, 0.5f, 30), "Taker_Probe");
      t["tag"] = f.thief;
      t["collider"] = {{"shape", "sphere"}, {"radius", 0.4f}};
    }
  }
  return doc.text();
}

}  // namespace ob::ptest
