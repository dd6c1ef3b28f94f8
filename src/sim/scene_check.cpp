#include "sim/scene_check.hpp"

#include "platform/animation.hpp"
#include "platform/camera.hpp"
#include "platform/model.hpp"
#include "platform/nav_scene.hpp"
#include "platform/ui.hpp"
#include "sound/designs.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

namespace ob {

const std::vector<std::string>& game_scenes() {
  static const std::vector<std::string> names{"Sign_In", "Main Menu", "Level_1", "Level_2", "No Internet Connection",
                                              "Level_Error"};
  return names;
}

namespace {

// Component fields are read through the reflection tables, so the check needs
// no header of the components it looks at.
class Checker {
 public:
  explicit Checker(const World& w) : w_(w) {}

  std::vector<SceneProblem> run() {
    deposits();
    ledger_visuals();
    pickups();
    miner_triggers();
    thieves();
    shop_elements();
    watchers();
    visual_arrays();
    dig_rigs();
    trigger_volumes();
    raider_spheres();
    cycles();
    closed_at_start();
    spawners();
    gates();
    exchange_choices();
    reachable_points();
    approach_points();
    pictures();
    start_view_labels();
    walkable_routes();
    sounds();
    models();
    return std::move(problems_);
  }

 private:
  void problem(const GameObject& o, std::string message) {
    problems_.push_back({w_.scene_name(), o.id, std::move(message)});
  }

  // Every audio source, templates too (a copy sounds like its template),
  // names a clip that has a sound design.
  void sounds() {
    for (auto& o : w_.objects()) {
      if (o->destroyed()) continue;
      for (auto& c : o->components()) {
        if (c->removed() || c->type().name != "AudioSource") continue;
        const Json clip = value(*c, "clip");
        const std::string name = clip.is_string() ? clip.get<std::string>() : std::string();
        if (name.empty())
          problem(*o, "AudioSource has no clip");
        else if (!sound::find_design(name))
          problem(*o, "AudioSource clip \"" + name + "\" has no sound design");
      }
    }
  }

  // Every live, non-template object with a component of the type.
  std::vector<const Component*> all(std::string_view type) const {
    std::vector<const Component*> out;
    for (auto& o : w_.objects()) {
      if (o->destroyed() || o->is_template()) continue;
      for (auto& c : o->components())
        if (!c->removed() && c->type().name == type) out.push_back(c.get());
    }
    return out;
  }

  static Json value(const Component& c, std::string_view field) {
    const FieldInfo* f = c.type().field(field);
    return f ? f->write(c) : Json();
  }

  // "#id" or "#id/Type" -> the object.
  GameObject* object_of(const Json& ref) const {
    if (!ref.is_string()) return nullptr;
    std::string s = ref.get<std::string>();
    if (s.empty() || s[0] != '#') return nullptr;
    s = s.substr(1);
    if (auto slash = s.find('/'); slash != std::string::npos) s = s.substr(0, slash);
    return w_.find_id(s);
  }

  GameObject* ref(const Component& c, std::string_view field) const { return object_of(value(c, field)); }

  std::vector<GameObject*> refs(const Component& c, std::string_view field) const {
    std::vector<GameObject*> out;
    const Json v = value(c, field);
    if (v.is_array())
      for (auto& e : v) out.push_back(object_of(e));
    return out;
  }

  static std::string name_of(const Component& c, std::string_view field) {
    return c.type().name + "." + std::string(field);
  }

  // The object a field names, also for component fields whose object is
  // elsewhere ("#id/Type").
  GameObject* owner(const Component& c, std::string_view field) const { return ref(c, field); }

  void require(const Component& c, std::string_view field) {
    if (!c.type().field(field)) return;
    if (!ref(c, field)) problem(c.object(), c.type().name + "." + std::string(field) + " is not set");
  }

  void deposits() {
    static const std::map<std::string, std::string> by_tag{
        {"Crystal", "CrystalDeposits"}, {"Meteorite", "MeteoriteDeposits"}, {"Gold", "GoldDeposits"}};
    if (!TypeRegistry::instance().find("CrystalDeposits")) return;
    for (auto& o : w_.objects()) {
      if (o->destroyed() || o->is_template()) continue;
      auto it = by_tag.find(o->tag);
      if (it == by_tag.end()) continue;
      const Component* d = o->get(it->second);
      if (!d) {
        problem(*o, "tagged \"" + o->tag + "\" but carries no " + it->second);
        continue;
      }
      require(*d, "destination_Point");
      if (!o->solid_collider()) problem(*o, "a deposit needs a solid collider for taps");
    }
  }

  void ledger_visuals() {
    static const std::pair<const char*, size_t> arrays[] = {{"All_Spaceman_Barell_S", 10},
                                                            {"All_Spaceman_Crystal_S", 15},
                                                            {"All_Spaceman_Meteorite_S", 20},
                                                            {"All_Spaceman_Gold_S", 15}};
    for (const Component* g : all("GameController")) {
      for (auto [field, need] : arrays) {
        const auto list = refs(*g, field);
        if (list.size() < need)
          problem(g->object(), std::string(field) + " has " + std::to_string(list.size()) + " entries; " +
                                   std::to_string(need) + " are needed");
        for (size_t i = 0; i < list.size(); ++i)
          if (!list[i]) problem(g->object(), std::string(field) + "[" + std::to_string(i) + "] is empty");
      }
    }
  }

  void pickups() {
    struct Kind {
      const char* pickup;
      const char* spawner_field;
      const char* spawner_type;
      const char* pool;
    };
    static const Kind kinds[] = {{"Barell", "OilSpawn", "OilSpawn", "Barell_S"},
                                 {"Crystal", "HeavyMachineryCry", "HeavyMachineryCry", "Rock_S"},
                                 {"Gold", "HeavyMachineryGold", "HeavyMachineryGold", "Rock_S"},
                                 {"Asteroid", "HeavyMachinery", "HeavyMachinery", "Rock_S"}};
    for (const Kind& k : kinds) {
      std::map<const GameObject*, std::vector<const GameObject*>> inactive_by_spawner;
      for (const Component* p : all(k.pickup)) {
        GameObject* spawner = ref(*p, k.spawner_field);
        require(*p, "GameController");
        if (!spawner) {
          problem(p->object(), std::string(k.pickup) + "." + k.spawner_field + " is not set");
          continue;
        }
        if (!spawner->get(k.spawner_type)) {
          problem(p->object(), std::string(k.spawner_field) + " names \"" + spawner->id + "\", which has no " +
                                   k.spawner_type);
          continue;
        }
        if (!p->object().colliders.empty() && p->object().solid_collider() == nullptr)
          problem(p->object(), "a pickup needs a solid collider as well as its trigger, to be tapped");
        if (!p->object().active_self()) inactive_by_spawner[spawner].push_back(&p->object());
      }
      for (const Component* s : all(k.spawner_type)) {
        const auto pool = refs(*s, k.pool);
        std::map<const GameObject*, int> count;
        for (auto* o : pool) {
          if (!o) {
            problem(s->object(), std::string(k.pool) + " holds an empty entry");
            continue;
          }
          ++count[o];
          const Component* pc = o->get(k.pickup);
          if (!pc) problem(s->object(), std::string(k.pool) + " lists \"" + o->id + "\", which is no " + k.pickup);
          else if (ref(*pc, k.spawner_field) != &s->object())
            problem(s->object(), std::string(k.pool) + " lists \"" + o->id + "\", which belongs to another spawner");
          if (o->active_self()) problem(s->object(), std::string(k.pool) + " lists \"" + o->id + "\", which starts active");
        }
        for (auto& [o, n] : count)
          if (n > 1) problem(s->object(), std::string(k.pool) + " lists \"" + o->id + "\" " + std::to_string(n) + " times");
        for (auto* o : inactive_by_spawner[&s->object()])
          if (!count.count(o))
            problem(*o, "starts inactive but is not in the pool " + std::string(k.pool) + " of \"" + s->object().id + "\"");
      }
    }
  }

  void miner_triggers() {
    for (const Component* t : all("Miner_Trigger")) {
      GameObject* other = ref(*t, "Second_Trigger");
      if (!other) {
        problem(t->object(), "Miner_Trigger.Second_Trigger is not set");
        continue;
      }
      const Component* back = other->get("Miner_Trigger");
      if (!back || ref(*back, "Second_Trigger") != &t->object())
        problem(t->object(), "its Second_Trigger \"" + other->id + "\" does not name it back");
      else if (t->object().active_self() == other->active_self())
        problem(t->object(), "exactly one trigger of a miner's pair must start active");
    }
  }

  void thieves() {
    for (const char* type : {"Thief", "Thief_Arena"}) {
      for (const Component* t : all(type)) {
        if (t->object().name != "Thief")
          problem(t->object(), std::string(type) + " must be named \"Thief\" so that turrets and spheres see it");
        require(*t, "Thief_Teleport");
        GameObject* body = ref(*t, "Thief_Dead_Template");
        if (!body) {
          problem(t->object(), std::string(type) + ".Thief_Dead_Template is not set");
        } else if (!body->is_template()) {
          problem(t->object(), "Thief_Dead_Template \"" + body->id + "\" is not a template");
        } else if (!body->get("Destroy_sceneObject")) {
          problem(t->object(), "Thief_Dead_Template \"" + body->id + "\" does not remove itself (Destroy_sceneObject)");
        }
      }
    }
    for (const Component* t : all("Thief"))
      if (refs(*t, "Point_S").empty()) problem(t->object(), "Thief.Point_S needs at least one point");
  }

  void shop_elements() {
    for (const Component* b : all("BuyedCheck")) {
      require(*b, "GameController");
      require(*b, "GUI_Element");
      if (GameObject* panel = ref(*b, "GUI_Element")) {
        if (!panel->get("PriceCorection"))
          problem(b->object(), "its GUI_Element \"" + panel->id + "\" carries no PriceCorection");
        const Json shared = value(*b, "Multifunctional");
        if (shared.is_boolean() && shared.get<bool>() && !panel->get("MultifunctionalBTN"))
          problem(b->object(), "is Multifunctional but its GUI_Element \"" + panel->id + "\" has no MultifunctionalBTN");
      }
      GameObject* bought = ref(*b, "Shop_Element");
      if (!bought) problem(b->object(), "BuyedCheck.Shop_Element is not set");
      else if (bought->active_self()) problem(b->object(), "its Shop_Element \"" + bought->id + "\" starts active");
      if (GameObject* next = ref(*b, "Next_Element")) {
        if (!next->get("BuyedCheck")) problem(b->object(), "Next_Element \"" + next->id + "\" has no BuyedCheck");
        if (!next->visual) problem(b->object(), "Next_Element \"" + next->id + "\" has no visual to recolour");
        if (!next->get("AnimationRig")) problem(b->object(), "Next_Element \"" + next->id + "\" has no AnimationRig");
      }
      for (const char* m : {"Black", "Red"}) {
        const Json v = value(*b, m);
        if (v.is_string() && !v.get<std::string>().empty() && !w_.materials.count(v.get<std::string>()))
          problem(b->object(), std::string("material \"") + v.get<std::string>() + "\" is not in the scene");
      }
    }
  }

  // Lists of visuals and pages need as many entries as the behaviour shows.
  void visual_arrays() {
    struct Need {
      const char* type;
      const char* field;
      size_t min;
    };
    static const Need needs[] = {{"Loader", "Barrel_S", 9},         {"Crystal_Drone", "local_Crystal_S", 6},
                                 {"GoldDrone", "local_Gold_S", 6},  {"Tutorial", "All_Page_S", 7},
                                 {"Thief", "Barrel_S", 1},          {"Loader", "Point_S", 1},
                                 {"Asteroid_Drone_2", "Point_S", 1}, {"Crystal_Drone_2", "Point_S", 1},
                                 {"Gold_Drone_2", "Point_S", 1}};
    for (const Need& n : needs) {
      for (const Component* c : all(n.type)) {
        if (!c->type().field(n.field)) continue;
        const auto list = refs(*c, n.field);
        if (list.size() < n.min)
          problem(c->object(), name_of(*c, n.field) + " has " + std::to_string(list.size()) + " entries; " +
                                   std::to_string(n.min) + " are needed");
        for (size_t i = 0; i < list.size(); ++i)
          if (!list[i]) problem(c->object(), name_of(*c, n.field) + "[" + std::to_string(i) + "] is empty");
      }
    }
  }

  // The messages a rig's events send, over all its states.
  std::set<std::string> event_messages(const GameObject& rig_object) const {
    std::set<std::string> out;
    const Component* rig = rig_object.get("AnimationRig");
    if (!rig) return out;
    const Json states = value(*rig, "states");
    if (!states.is_array()) return out;
    for (auto& st : states)
      if (st.is_object() && st.contains("events"))
        for (auto& e : st["events"])
          if (e.is_object() && e.contains("message") && e["message"].is_string())
            out.insert(e["message"].get<std::string>());
    return out;
  }

  // Digging happens in the animation: its events reach the digger on the rig's own object.
  void dig_rigs() {
    struct Rig {
      const char* type;
      const char* field;
      std::vector<const char*> events;
    };
    static const Rig rigs[] = {{"Spaceman", "Anim", {"Add_Deposit_S", "Play_Dig_Audio"}},
                               {"Miner", "Animator", {"Add_Resource_S"}}};
    for (const Rig& r : rigs) {
      for (const Component* c : all(r.type)) {
        GameObject* rig = owner(*c, r.field);
        if (!rig) {
          problem(c->object(), name_of(*c, r.field) + " is not set");
          continue;
        }
        if (rig != &c->object()) {
          problem(c->object(), name_of(*c, r.field) + " is on \"" + rig->id +
                                   "\": its events would not reach this object");
          continue;
        }
        const auto messages = event_messages(*rig);
        for (const char* e : r.events)
          if (!messages.count(e)) problem(c->object(), "its dig animation has no event calling " + std::string(e));
      }
    }
  }

  static bool has_trigger(const GameObject& o) {
    for (auto& c : o.colliders)
      if (c.trigger) return true;
    return false;
  }

  // Behaviours that act when something walks in need a trigger volume.
  void trigger_volumes() {
    static const char* const types[] = {"CrystalDeposits", "MeteoriteDeposits", "GoldDeposits", "SpaceStation",
                                        "Barell", "Crystal", "Gold", "Asteroid", "Turret", "Turret_2",
                                        "Modul_Sphere", "Miner_Trigger"};
    for (const char* type : types)
      for (const Component* c : all(type))
        if (!has_trigger(c->object())) problem(c->object(), std::string(type) + " needs a trigger volume");
  }

  // Whether a world point lies inside one of the object's trigger volumes.
  static bool in_trigger(const GameObject& zone, glm::vec3 p) {
    const glm::mat4 inv = glm::inverse(zone.world_matrix());
    const glm::vec3 local = glm::vec3(inv * glm::vec4(p, 1.f));
    for (auto& c : zone.colliders) {
      if (!c.trigger) continue;
      const glm::vec3 d = local - c.center;
      if (c.shape == ColliderDesc::Shape::Sphere) {
        if (glm::length(d) <= c.size.x) return true;
      } else if (std::abs(d.x) <= c.size.x / 2 && std::abs(d.y) <= c.size.y / 2 + 1.f &&
                 std::abs(d.z) <= c.size.z / 2) {
        return true;  // a little height slack: points stand on the ground
      }
    }
    return false;
  }

  // The raider's two steps come from spheres at its goal and at its way out.
  void raider_spheres() {
    for (const Component* t : all("Thief_Arena")) {
      for (auto [field, message] : {std::pair{"toBase", "Step_2"}, std::pair{"Step_2_Pos", "Step_3"}}) {
        GameObject* at = ref(*t, field);
        if (!at) {
          problem(t->object(), name_of(*t, field) + " is not set");
          continue;
        }
        bool found = false;
        for (const Component* s : all("Modul_Sphere")) {
          const Json m = value(*s, "Message");
          if (m.is_string() && m.get<std::string>() == message && in_trigger(s->object(), at->world_position()))
            found = true;
        }
        if (!found)
          problem(t->object(), std::string("no Modul_Sphere sending \"") + message + "\" covers its " + field + " \"" +
                                   at->id + "\"");
      }
    }
  }

  // Cycle lengths are divided by: they must be above zero, and an oil field
  // keeps more than one second after the cuts of its training rigs.
  void cycles() {
    static const char* const types[] = {"OilSpawn",     "Driller_Asteroid", "Driller_Crystal_S", "Driller_Gold",
                                        "Oil_Pump_Auto", "Power_Station",   "SolarBattery",      "HeavyMachinery",
                                        "HeavyMachineryCry", "HeavyMachineryGold"};
    for (const char* type : types) {
      for (const Component* c : all(type)) {
        const Json v = value(*c, "Spawn_Time");
        if (v.is_number() && v.get<double>() <= 0)
          problem(c->object(), std::string(type) + ".Spawn_Time must be above 0");
      }
    }
    std::map<const GameObject*, int> rigs;
    for (const Component* r : all("Trainning"))
      if (GameObject* field = ref(*r, "OilSpawn")) ++rigs[field];
    for (auto& [field, n] : rigs) {
      const Component* spawn = field->get("OilSpawn");
      if (!spawn) continue;
      const Json v = value(*spawn, "Spawn_Time");
      if (v.is_number() && v.get<double>() - n <= 1)
        problem(*field, "OilSpawn.Spawn_Time must stay above 1 second after the cut of its " + std::to_string(n) +
                            " training rig(s)");
    }
  }

  // Panels that their behaviour opens must be closed when the scene starts.
  void closed_at_start() {
    auto closed = [&](const Component& c, std::string_view field) {
      if (GameObject* o = ref(c, field))
        if (o->active_self()) problem(*o, name_of(c, field) + " of \"" + c.object().id + "\" must start inactive");
    };
    for (const Component* c : all("Transfer_Resources")) closed(*c, "Transfer_GUI");
    for (const Component* c : all("Help")) closed(*c, "GUI");
    for (const Component* c : all("BuyedCheck")) closed(*c, "GUI_Element");
    for (const Component* c : all("Tutorial"))
      for (GameObject* page : refs(*c, "All_Page_S"))
        if (page && page->active_self()) problem(*page, "a tutorial page must start inactive");
  }

  void spawners() {
    for (const Component* s : all("Thief_Teleport")) {
      require(*s, "Thief");
      const Json lo = value(*s, "Min_Time_Out"), hi = value(*s, "Max_Time_Out");
      if (lo.is_number() && hi.is_number() && lo.get<int>() > hi.get<int>())
        problem(s->object(), "Thief_Teleport.Min_Time_Out is above Max_Time_Out");
    }
  }

  void gates() {
    for (const Component* g : all("Gates")) {
      GameObject* block = ref(*g, "Nav_Obstacle");
      if (!block) problem(g->object(), "Gates.Nav_Obstacle is not set: the gate would never block the way");
      else if (!block->nav.obstacle) problem(g->object(), "its Nav_Obstacle \"" + block->id + "\" is no navigation obstacle");
      require(*g, "GameController");
    }
    for (const Component* p : all("Gate_Point")) require(*p, "Gates");
  }

  void exchange_choices() {
    for (const Component* e : all("Exchange"))
      for (const char* f : {"Give_Index", "Send_Index"}) {
        const Json v = value(*e, f);
        if (v.is_number() && (v.get<int>() < 0 || v.get<int>() > 3))
          problem(e->object(), name_of(*e, f) + " must be a resource kind, 0 to 3");
      }
  }

  // Points that agents walk to must lie on the navigation mesh (within the
  // reach the walkers allow), else they stop short for good.
  void reachable_points() {
    const NavSystem* nav = w_.system<NavSystem>();
    const NavWorld* mesh = nav ? nav->mesh() : nullptr;
    if (!mesh) return;
    auto on_mesh = [&](const Component& c, std::string_view field, GameObject* p) {
      if (!p) return;
      const glm::vec3 at = p->world_position();
      const auto near = mesh->nearest_point(at, {0.3f, 1.5f, 0.3f});
      if (!near || glm::length(glm::vec2(near->x - at.x, near->z - at.z)) > 0.3f)
        problem(c.object(), name_of(c, field) + " point \"" + p->id + "\" is off the navigation mesh");
    };
    static const std::pair<const char*, const char*> single[] = {
        {"Thief", "toTeleport"},       {"Thief_Arena", "toBase"},  {"Thief_Arena", "toTeleport"},
        {"Thief_Arena", "Step_2_Pos"}, {"Miner", "toRock"},        {"Miner", "toBase"},
        {"CrystalDeposits", "destination_Point"}, {"MeteoriteDeposits", "destination_Point"},
        {"GoldDeposits", "destination_Point"}};
    for (auto [type, field] : single)
      for (const Component* c : all(type)) on_mesh(*c, field, ref(*c, field));
    for (const char* type : {"Thief", "Loader"})
      for (const Component* c : all(type))
        for (GameObject* p : refs(*c, "Point_S")) on_mesh(*c, "Point_S", p);
    for (const Component* c : all("Spaceman"))
      for (const char* f : {"toGold_Position_1", "toGold_Position_2", "toMeteorite_Position_1", "toMeteorite_Position_2",
                            "toCrystal_Position_1", "toCrystal_Position_2", "toDeposit_Position_1",
                            "toDeposit_Position_2"})
        on_mesh(*c, f, ref(*c, f));
  }

  // Walking to an approach point must end inside the volume that starts the
  // digging (or the banking).
  void approach_points() {
    static const std::pair<const char*, const char*> deposits[] = {
        {"Crystal", "CrystalDeposits"}, {"Meteorite", "MeteoriteDeposits"}, {"Gold", "GoldDeposits"}};
    for (auto [tag, type] : deposits)
      for (const Component* d : all(type))
        if (GameObject* p = ref(*d, "destination_Point"); p && !in_trigger(d->object(), p->world_position()))
          problem(d->object(), "its destination_Point \"" + p->id + "\" lies outside its trigger volume");
    for (const Component* s : all("Spaceman")) {
      struct Pair {
        const char* field;
        const char* zone_type;
      };
      static const Pair pairs[] = {{"toCrystal_Position_", "CrystalDeposits"}, {"toMeteorite_Position_", "MeteoriteDeposits"},
                                   {"toGold_Position_", "GoldDeposits"},       {"toDeposit_Position_", "SpaceStation"}};
      for (const Pair& pr : pairs) {
        for (const char* n : {"1", "2"}) {
          const std::string field = std::string(pr.field) + n;
          GameObject* p = ref(*s, field);
          if (!p) {
            problem(s->object(), "Spaceman." + field + " is not set");
            continue;
          }
          bool inside = false;
          for (const Component* z : all(pr.zone_type)) inside = inside || in_trigger(z->object(), p->world_position());
          if (!inside)
            problem(s->object(), "Spaceman." + field + " \"" + p->id + "\" lies in no " + pr.zone_type + " trigger volume");
        }
      }
    }
  }

  // The parts a rig moves are parts of the object's model, and no shape
  // stands in for a kind that is drawn with a model elsewhere in the scene
  // (the kind being the scene material both are drawn with).
  void models() {
    std::map<std::string, std::string> modelled;  // material -> a model drawn with it
    for (auto& o : w_.objects())
      if (o->visual && o->visual->model_data && !o->visual->material.empty())
        modelled.emplace(o->visual->material, o->visual->model);
    for (auto& o : w_.objects()) {
      if (o->destroyed()) continue;
      const auto& v = o->visual;
      if (v && !v->model_data && !v->material.empty())
        if (auto it = modelled.find(v->material); it != modelled.end())
          problem(*o, "draws a " + v->shape + " where model \"" + it->second + "\" draws its material \"" + v->material +
                          "\"");
      const auto* rig = o->get<AnimationRig>();
      if (!rig) continue;
      for (const auto& s : rig->states)
        for (const auto& m : s.parts) {
          if (!v || !v->model_data)
            problem(*o, "rig state \"" + s.name + "\" moves part \"" + m.part + "\" but the object draws no model");
          else if (v->model_data->find_part(m.part) < 0)
            problem(*o, "rig state \"" + s.name + "\" moves part \"" + m.part + "\", which model \"" + v->model +
                            "\" does not have");
        }
    }
  }

  // Every picture a scene names is one the window can draw: an image's
  // sprite, the sprites a component puts on an image, the cursor images.
  void pictures() {
    static const std::set<std::string, std::less<>> kSpriteFields{"sprite",          "Sound_ON",        "Sound_OFF",
                                                                   "Barrel_S_Image",  "Crystal_S_Image", "Asteroid_S_Image",
                                                                   "Gold_Image"};
    for (auto& o : w_.objects()) {
      if (o->destroyed()) continue;
      for (auto& c : o->components()) {
        if (c->removed()) continue;
        for (const FieldInfo& f : c->type().fields) {
          const bool cursor = f.name.rfind("cursor", 0) == 0;
          if (!cursor && !kSpriteFields.count(f.name)) continue;
          const Json v = f.write(*c);
          if (!v.is_string() || v.get<std::string>().empty()) continue;
          const std::string name = v.get<std::string>();
          if (cursor ? known_cursor(name) : known_sprite(name)) continue;
          problem(*o, c->type().name + "." + f.name + " names the " + (cursor ? "cursor image" : "picture") + " \"" +
                          name + "\", which the game cannot draw");
        }
      }
    }
  }

  // The labels the start view shows at objects' places keep clear of the HUD
  // and of each other, as the window would otherwise fade them out. The
  // window measures its font; here a width per character stands in for it.
  static glm::vec2 text_extent(const std::string& text, float size, float wrap) {
    float width = 0;
    for (unsigned char ch : text) {
      if ((ch & 0xC0) == 0x80) continue;  // inside a UTF-8 sequence
      width += size * (ch == ' ' ? 0.32f : std::isupper(ch) ? 0.68f : 0.6f);
    }
    int lines = 1;
    if (wrap > 0 && width > wrap) {
      lines = static_cast<int>(std::ceil(width / wrap));
      width = wrap;
    }
    return {width, size * 1.17f * static_cast<float>(lines)};
  }

  static bool overlap(glm::vec4 a, glm::vec4 b) {
    return a.x < b.x + b.z && b.x < a.x + a.z && a.y < b.y + b.w && b.y < a.y + a.w;
  }

  // Shown only while something is open (a panel that holds off world taps).
  static bool in_overlay(const GameObject& o) {
    for (const GameObject* p = &o; p; p = p->parent())
      if (p->get("GUICheckController")) return true;
    return false;
  }

  void start_view_labels() {
    const Camera* cam = main_camera(w_);
    if (!cam) return;
    const glm::vec2 to_canvas = glm::vec2(1280, 720) / glm::max(cam->viewport(), glm::vec2(1));
    struct Placed {
      const GameObject* object;
      std::string text;
      glm::vec4 rect;
      float depth;
    };
    std::vector<Placed> labels, widgets;
    for (auto& o : w_.objects()) {
      if (o->destroyed() || o->is_template() || !o->active_in_hierarchy()) continue;
      for (auto& c : o->components()) {
        if (c->removed() || !c->enabled()) continue;
        const std::string& type = c->type().name;
        if (type == "Label") {
          const auto& l = static_cast<const Label&>(*c);
          if (l.text.empty()) continue;
          if (!l.world_space) {
            if (!in_overlay(*o)) widgets.push_back({o.get(), l.text, l.rect, 0});
            continue;
          }
          const glm::vec3 s = cam->world_to_screen(o->world_position());
          if (s.z <= 0) continue;
          const glm::vec2 at = glm::vec2(s) * to_canvas;
          if (at.x < 0 || at.y < 0 || at.x > 1280 || at.y > 720) continue;
          const glm::vec2 e = text_extent(l.text, l.font_size, l.rect.z) + glm::vec2(6);
          labels.push_back({o.get(), l.text, {at.x - e.x / 2, at.y - e.y / 2, e.x, e.y}, s.z});
        } else if (type == "Button" || type == "Slider" || type == "InputField" || type == "Joystick" ||
                   (type == "Image" && static_cast<const Image&>(*c).color.w > 0.01f)) {
          if (in_overlay(*o)) continue;
          const Json r = value(*c, "rect");
          if (r.is_array() && r.size() == 4)
            widgets.push_back({o.get(), "", {r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()}, 0});
        }
      }
    }
    // The nearer label keeps its place: the farther one is the one in the way.
    std::stable_sort(labels.begin(), labels.end(), [](const Placed& a, const Placed& b) { return a.depth < b.depth; });
    for (size_t i = 0; i < labels.size(); ++i) {
      const Placed& l = labels[i];
      bool reported = false;
      for (const Placed& w : widgets)
        if (!reported && overlap(l.rect, w.rect)) {
          problem(*l.object, "its label \"" + l.text + "\" overlaps the HUD widget \"" + w.object->id +
                                 "\" at the start view");
          reported = true;
        }
      for (size_t j = 0; j < i && !reported; ++j)
        if (overlap(l.rect, labels[j].rect)) {
          problem(*l.object, "its label \"" + l.text + "\" overlaps the label \"" + labels[j].text + "\" of \"" +
                                 labels[j].object->id + "\" at the start view");
          reported = true;
        }
    }
  }

  // One walk the game asks of an agent: from a point to the next one on its way.
  struct Route {
    const GameObject* walker = nullptr;
    std::string from_name, to_name;
    glm::vec3 from{0}, to{0};
    float arrival = 0.5f;  // how close the walker's own rule wants it
    bool in_3d = false;    // the walker measures height too
    bool raider = false;
  };

  struct Walked {
    bool started = false;
    PathStatus status = PathStatus::Invalid;
    glm::vec3 stop{0};
    float short_by = 0;  // from where the walk stopped to where it had to get
    std::vector<glm::vec3> trail;
  };

  static std::string where(glm::vec3 p) {
    char text[64];
    std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f)", p.x, p.y, p.z);
    return text;
  }

  static std::string length(float d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", d);
    return text;
  }

  std::vector<Route> routes() const {
    std::vector<Route> out;
    auto add = [&](const Component& c, const std::string& from_name, glm::vec3 from, GameObject* to, float arrival,
                   bool in_3d = false) {
      if (!to) return;
      Route r;
      r.walker = &c.object();
      r.from_name = from_name;
      r.from = from;
      r.to_name = "\"" + to->id + "\"";
      r.to = to->world_position();
      r.arrival = arrival;
      r.in_3d = in_3d;
      r.raider = c.type().name == "Thief_Arena";
      for (const Route& seen : out)
        if (seen.walker == r.walker && glm::distance(seen.from, r.from) < 1e-3f && glm::distance(seen.to, r.to) < 1e-3f)
          return;
      out.push_back(std::move(r));
    };
    auto add_from = [&](const Component& c, GameObject* from, GameObject* to, float arrival, bool in_3d = false) {
      if (from) add(c, "\"" + from->id + "\"", from->world_position(), to, arrival, in_3d);
    };
    const std::string start = "its start";
    // The astronaut counts as arrived within 0.5 of its destination.
    std::vector<GameObject*> deposit_points;
    for (const char* type : {"CrystalDeposits", "MeteoriteDeposits", "GoldDeposits"})
      for (const Component* d : all(type)) deposit_points.push_back(ref(*d, "destination_Point"));
    for (const Component* s : all("Spaceman")) {
      std::vector<GameObject*> points = deposit_points;
      for (const char* f : {"toCrystal_Position_1", "toCrystal_Position_2", "toMeteorite_Position_1",
                            "toMeteorite_Position_2", "toGold_Position_1", "toGold_Position_2"})
        points.push_back(ref(*s, f));
      GameObject* stations[] = {ref(*s, "toDeposit_Position_1"), ref(*s, "toDeposit_Position_2")};
      const glm::vec3 at = s->object().world_position();
      for (GameObject* p : points) add(*s, start, at, p, 0.5f);
      for (GameObject* st : stations) add(*s, start, at, st, 0.5f);
      // The trips of play: from the station to every deposit and back.
      for (GameObject* st : stations)
        for (GameObject* p : points) {
          add_from(*s, st, p, 0.5f);
          add_from(*s, p, st, 0.5f);
        }
    }
    // A pickup thief switches points within 0.3 (height included); after its last
    // point it comes back there and starts again, and a killed one comes back at
    // its teleport point and walks on to the point it was heading for.
    // A round of points from the walker's start, each to the next and the last back
    // to the first.
    auto walk_round = [&](const Component& c, float arrival) {
      std::vector<GameObject*> points;
      for (GameObject* p : refs(c, "Point_S"))
        if (p) points.push_back(p);
      if (points.empty()) return points;
      add(c, start, c.object().world_position(), points.front(), arrival, true);
      for (size_t i = 0; i + 1 < points.size(); ++i) add_from(c, points[i], points[i + 1], arrival, true);
      add_from(c, points.back(), points.front(), arrival, true);
      return points;
    };
    for (const Component* t : all("Thief"))
      for (GameObject* p : walk_round(*t, 0.3f)) add_from(*t, ref(*t, "toTeleport"), p, 0.3f, true);
    // The raider's steps come from the spheres around its goal and its way out.
    for (const Component* t : all("Thief_Arena")) {
      GameObject* base = ref(*t, "toBase");
      add(*t, start, t->object().world_position(), base, 0.5f);
      add_from(*t, base, ref(*t, "Step_2_Pos"), 0.5f);
      add_from(*t, ref(*t, "toTeleport"), base, 0.5f);
    }
    for (const Component* m : all("Miner")) {
      GameObject* rock = ref(*m, "toRock");
      GameObject* base = ref(*m, "toBase");
      add(*m, start, m->object().world_position(), rock, 0.5f);
      add_from(*m, rock, base, 0.5f);
      add_from(*m, base, rock, 0.5f);
    }
    // The loader switches waypoints within 0.3, height included.
    for (const Component* l : all("Loader")) walk_round(*l, 0.3f);
    return out;
  }

  // Walks a route frame by frame as the walker's agent would.
  Walked walk(const NavWorld& mesh, const Route& r) const {
    Walked w;
    NavAgentState agent;
    if (const Component* a = r.walker->get("NavAgent")) {
      const Json speed = value(*a, "speed"), accel = value(*a, "acceleration"), stop = value(*a, "stopping_distance");
      if (speed.is_number()) agent.speed = speed.get<float>();
      if (accel.is_number()) agent.acceleration = accel.get<float>();
      if (stop.is_number()) agent.stopping_distance = stop.get<float>();
    }
    if (!nav_warp(mesh, agent, r.from) || !nav_set_destination(mesh, agent, r.to)) return w;
    w.started = true;
    w.status = agent.path.status;
    // Where the walk has to get: the point itself, or for a cut path the end of
    // what can be walked.
    const glm::vec3 goal = w.status == PathStatus::Complete ? r.to : agent.path.corners.back();
    const float need = w.status == PathStatus::Complete ? r.arrival : 0.05f;
    constexpr float kDt = 1.f / 60;
    const float limit = 2 * nav_remaining_distance(agent) / std::max(agent.speed, 0.1f) + 5;
    int frame = 0;
    for (float t = 0; t < limit && agent.has_path; t += kDt, ++frame) {
      nav_advance(mesh, agent, kDt);
      if (frame % 2 == 0) w.trail.push_back(agent.position);
    }
    w.trail.push_back(agent.position);
    w.stop = agent.position;
    glm::vec3 off = goal - agent.position;
    if (!r.in_3d || w.status != PathStatus::Complete) off.y = 0;
    w.short_by = glm::length(off);
    if (w.short_by <= need) w.short_by = 0;
    return w;
  }

  // Every route the game walks is walked here as its agent would walk it, with
  // the gates closed, with each gate open alone and with every gate open: a walk
  // that stops short of where it is going while the mesh has a way on is a dead
  // spot, and a route still cut with every gate open can never be walked.
  void walkable_routes() {
    const NavSystem* nav = w_.system<NavSystem>();
    if (!nav || !nav->mesh()) return;
    const NavSceneInput in = nav_scene_input(w_);
    auto mesh = NavWorld::build(in.ground, in.obstacles, in.settings, nullptr);
    if (!mesh) return;
    std::vector<NavWorld::ObstacleId> ids(mesh->build_obstacles().begin(), mesh->build_obstacles().end());
    struct Gate {
      const GameObject* gate;
      size_t obstacle;
    };
    std::vector<Gate> gates;
    for (const Component* g : all("Gates"))
      if (GameObject* door = ref(*g, "Nav_Obstacle"))
        for (size_t i = 0; i < in.obstacle_objects.size() && i < ids.size(); ++i)
          if (in.obstacle_objects[i] == door) gates.push_back({&g->object(), i});
    std::vector<std::vector<size_t>> configs{{}};
    for (size_t i = 0; i < gates.size(); ++i) configs.push_back({i});
    if (gates.size() > 1) {
      configs.emplace_back();
      for (size_t i = 0; i < gates.size(); ++i) configs.back().push_back(i);
    }
    const std::vector<Route> all_routes = routes();
    std::vector<bool> reported(all_routes.size(), false);
    std::vector<std::vector<glm::vec3>> raider_trails;
    std::vector<std::vector<glm::vec3>> trails(all_routes.size());
    for (size_t c = 0; c < configs.size(); ++c) {
      const bool every_gate_open = c + 1 == configs.size();
      std::string state = "gates closed";
      if (!configs[c].empty()) {
        state.clear();
        for (size_t g : configs[c]) state += (state.empty() ? "" : ", ") + gates[g].gate->id;
        state += configs[c].size() == 1 ? " open" : " open (every gate)";
      }
      for (size_t g : configs[c]) mesh->remove_obstacle(ids[gates[g].obstacle]);
      mesh->update();
      for (size_t i = 0; i < all_routes.size(); ++i) {
        const Route& r = all_routes[i];
        if (reported[i]) continue;
        const std::string route = "the route from " + r.from_name + " " + where(r.from) + " to " + r.to_name + " " +
                                  where(r.to);
        const Walked w = walk(*mesh, r);
        if (!w.started) {
          if (every_gate_open) {
            problem(*r.walker, route + " has no path on the navigation mesh");
            reported[i] = true;
          }
          continue;
        }
        if (every_gate_open && r.raider) raider_trails.push_back(w.trail);
        if (every_gate_open) trails[i] = w.trail;
        if (w.short_by > 0) {
          problem(*r.walker, route + " cannot be walked: the walk stops at " + where(w.stop) + ", " +
                                 length(w.short_by) + " short (" + state + ")");
          reported[i] = true;
        } else if (every_gate_open && w.status != PathStatus::Complete) {
          problem(*r.walker, route + " is cut: its path ends at " + where(w.stop) + " with every gate open");
          reported[i] = true;
        }
      }
      for (size_t g : configs[c]) ids[gates[g].obstacle] = mesh->add_obstacle(in.obstacles[gates[g].obstacle]);
      mesh->update();
    }
    routes_clear_of_footprints(all_routes, trails);
    // The paid turret is the one defence against the raider: its volume must
    // meet the raider's way.
    if (raider_trails.empty()) return;
    for (const Component* t : all("Turret_2")) {
      bool meets = false;
      for (const auto& trail : raider_trails)
        for (const glm::vec3& p : trail) meets = meets || in_trigger(t->object(), p);
      if (!meets) problem(t->object(), "its trigger volume meets no raider's way: it can never shoot a raider");
    }
  }

  // What a walker would bump into: the box a visual fills on the ground
  // (centre, the object's own x and z directions there and its half sizes),
  // with the height it spans.
  struct Footprint {
    const GameObject* object = nullptr;
    glm::vec2 center{0}, axis_x{1, 0}, axis_z{0, 1}, half{0};
    float bottom = 0, top = 0;
  };

  // Walkers and flyers move out of the way, the ground and pickups are walked
  // onto, and a shop marker is a pad with a hologram over it.
  static bool passable(const GameObject& o) {
    static const char* const kMovers[] = {"NavAgent",         "Crystal_Drone",   "GoldDrone", "Asteroid_Drone_2",
                                          "Crystal_Drone_2", "Gold_Drone_2",    "SpaceShip", "BuyedCheck"};
    for (const GameObject* p = &o; p; p = p->parent()) {
      if (p->tag == "Clickable" || p->nav.walkable) return true;
      for (const char* type : kMovers)
        if (p->get(type)) return true;
    }
    return false;
  }

  // Things that stand where a walker walks: every visual of the scene that
  // nobody passes through by design (above), is no obstacle the mesh already
  // walks around, and reaches between a walker's ankles and its head. Machines count before they are bought: they stand
  // there once they are.
  std::vector<Footprint> footprints() const {
    std::vector<Footprint> out;
    for (auto& obj : w_.objects()) {
      const GameObject& o = *obj;
      if (o.destroyed() || o.is_template() || !o.visual || o.visual->shape == "plane" || o.nav.obstacle) continue;
      bool templated = false;
      for (const GameObject* p = o.parent(); p; p = p->parent()) templated = templated || p->is_template();
      if (templated || passable(o)) continue;
      const VisualDesc& v = *o.visual;
      glm::vec3 lo, hi;
      if (v.model_data) {
        const Model& m = *v.model_data;
        glm::vec3 fit(1.f);
        if (v.sized) {
          const glm::vec3 extent = glm::max(m.hi - m.lo, glm::vec3(1e-4f));
          fit = glm::abs(v.size) / extent;
          for (int a = 0; a < 3; ++a)
            if (v.size[a] == 0) fit[a] = 1.f;
        }
        lo = m.lo * fit;
        hi = m.hi * fit;
      } else {
        const bool stands = v.shape == "cylinder" || v.shape == "capsule";
        lo = glm::vec3(-v.size.x / 2, stands ? 0.f : -v.size.y / 2, -v.size.z / 2);
        hi = glm::vec3(v.size.x / 2, stands ? v.size.y : v.size.y / 2, v.size.z / 2);
      }
      const glm::vec3 scale = o.world_scale();
      lo *= scale;
      hi *= scale;
      const glm::quat turn = o.world_rotation();
      const glm::vec3 at = o.world_position();
      Footprint f;
      f.object = &o;
      const glm::vec3 ax = turn * glm::vec3(1, 0, 0), az = turn * glm::vec3(0, 0, 1);
      if (glm::length(glm::vec2(ax.x, ax.z)) > 1e-3f) f.axis_x = glm::normalize(glm::vec2(ax.x, ax.z));
      f.axis_z = glm::vec2(-f.axis_x.y, f.axis_x.x);
      if (glm::dot(f.axis_z, glm::vec2(az.x, az.z)) < 0) f.axis_z = -f.axis_z;
      f.bottom = 1e9f;
      f.top = -1e9f;
      glm::vec2 plo(1e9f), phi(-1e9f);
      for (int c = 0; c < 8; ++c) {
        const glm::vec3 corner(c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z);
        const glm::vec3 p = at + turn * corner;
        f.bottom = std::min(f.bottom, p.y);
        f.top = std::max(f.top, p.y);
        const glm::vec2 d = glm::vec2(p.x - at.x, p.z - at.z);
        const glm::vec2 along(glm::dot(d, f.axis_x), glm::dot(d, f.axis_z));
        plo = glm::min(plo, along);
        phi = glm::max(phi, along);
      }
      const glm::vec2 mid = (plo + phi) * 0.5f;
      f.center = glm::vec2(at.x, at.z) + f.axis_x * mid.x + f.axis_z * mid.y;
      f.half = (phi - plo) * 0.5f;
      if (f.half.x < 0.05f || f.half.y < 0.05f) continue;
      out.push_back(f);
    }
    return out;
  }

  // A walker's body: from its ankles to its head above the ground it walks on.
  static constexpr float kAnkle = 0.3f, kHead = 1.7f;
  // Grazing an edge is no crossing.
  static constexpr float kGraze = 0.1f;

  static bool inside(const Footprint& f, glm::vec3 p) {
    if (f.top < p.y + kAnkle || f.bottom > p.y + kHead) return false;
    const glm::vec2 d = glm::vec2(p.x, p.z) - f.center;
    return std::abs(glm::dot(d, f.axis_x)) < f.half.x - kGraze && std::abs(glm::dot(d, f.axis_z)) < f.half.y - kGraze;
  }

  // A route walked straight through a machine, a turret or a rock looks
  // broken on screen (the thief walks through a turret's barrel) even though
  // the mesh allows it: the walker is named with the route and the object.
  void routes_clear_of_footprints(const std::vector<Route>& routes, const std::vector<std::vector<glm::vec3>>& trails) {
    const std::vector<Footprint> things = footprints();
    std::set<std::pair<const GameObject*, const GameObject*>> named;
    for (size_t i = 0; i < routes.size(); ++i) {
      const Route& r = routes[i];
      const auto& trail = trails[i];
      for (size_t k = 0; k < trail.size(); ++k) {
        // Between recorded steps too: a thin thing is not stepped over.
        const glm::vec3 a = k ? trail[k - 1] : trail[k], b = trail[k];
        const int steps = std::max(1, static_cast<int>(std::ceil(glm::distance(a, b) / 0.1f)));
        for (const Footprint& f : things) {
          if (f.object == r.walker || named.count({r.walker, f.object})) continue;
          for (int s = 1; s <= steps; ++s) {
            const glm::vec3 p = glm::mix(a, b, static_cast<float>(s) / static_cast<float>(steps));
            if (!inside(f, p)) continue;
            named.insert({r.walker, f.object});
            problem(*r.walker, "the route from " + r.from_name + " " + where(r.from) + " to " + r.to_name + " " +
                                   where(r.to) + " crosses the footprint of \"" + f.object->id + "\" at " + where(p));
            break;
          }
        }
      }
    }
  }

  void watchers() {
    if (w_.scene_name() == "Level_Error") return;
    if (!TypeRegistry::instance().find("InternetController")) return;
    if (all("InternetController").empty())
      problems_.push_back({w_.scene_name(), "(scene)", "carries no InternetController"});
  }

  const World& w_;
  std::vector<SceneProblem> problems_;
};

}  // namespace

std::vector<SceneProblem> check_world(const World& world) { return Checker(world).run(); }

std::vector<SceneProblem> check_scenes(Engine& engine, const std::vector<std::string>& scenes) {
  std::vector<SceneProblem> problems;
  std::map<int, std::string> indices;  // shop index -> where
  bool saw_58_in_level_1 = false;
  for (const auto& name : scenes) {
    std::string error;
    if (!engine.load_scene(name, &error)) {
      problems.push_back({name, "(scene)", error});
      continue;
    }
    const World& w = *engine.world();
    for (auto& p : check_world(w)) problems.push_back(std::move(p));
    for (auto& o : w.objects()) {
      if (o->destroyed() || o->is_template()) continue;
      const Component* b = o->get("BuyedCheck");
      if (!b) continue;
      const FieldInfo* f = b->type().field("Index");
      if (!f) continue;
      const int index = f->write(*b).get<int>();
      const std::string where = name + "/" + o->id;
      if (auto [it, fresh] = indices.emplace(index, where); !fresh)
        problems.push_back({name, o->id, "shop Index " + std::to_string(index) + " is already used by " + it->second});
      if (index == 58 && name == "Level_1") saw_58_in_level_1 = true;
    }
  }
  const bool levels_checked = std::find(scenes.begin(), scenes.end(), "Level_1") != scenes.end();
  if (levels_checked && !saw_58_in_level_1 && TypeRegistry::instance().find("BuyedCheck"))
    problems.push_back({"Level_1", "(scene)", "no shop element with Index 58 (it makes the second level available)"});
  return problems;
}

}  // namespace ob
