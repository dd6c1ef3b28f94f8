#include "sim/scene_check.hpp"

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
    return std::move(problems_);
  }

 private:
  void problem(const GameObject& o, std::string message) {
    problems_.push_back({w_.scene_name(), o.id, std::move(message)});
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
