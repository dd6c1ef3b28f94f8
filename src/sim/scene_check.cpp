#include "sim/scene_check.hpp"
#include "platform/visual.hpp"

#include "avatar/asteroid.hpp"
#include "avatar/barell.hpp"
#include "avatar/crystal.hpp"
#include "avatar/deposits.hpp"
#include "avatar/gold.hpp"
#include "avatar/gui_check_controller.hpp"
#include "avatar/space_station.hpp"
#include "avatar/spaceman.hpp"
#include "core/game_controller.hpp"
#include "decor/destroy_scene_object.hpp"
#include "decor/space_ship.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/camera.hpp"
#include "platform/model.hpp"
#include "platform/nav_system.hpp"
#include "platform/ui.hpp"
#include "platform/ui_pictures.hpp"
#include "production/asteroid_drone_2.hpp"
#include "production/crystal_drone.hpp"
#include "production/crystal_drone_2.hpp"
#include "production/driller_asteroid.hpp"
#include "production/driller_crystal_s.hpp"
#include "production/driller_gold.hpp"
#include "production/exchange.hpp"
#include "production/gold_drone.hpp"
#include "production/gold_drone_2.hpp"
#include "production/heavy_machinery.hpp"
#include "production/heavy_machinery_cry.hpp"
#include "production/heavy_machinery_gold.hpp"
#include "production/loader.hpp"
#include "production/miner.hpp"
#include "production/miner_trigger.hpp"
#include "production/oil_pump_auto.hpp"
#include "production/oil_spawn.hpp"
#include "production/power_station.hpp"
#include "production/solar_battery.hpp"
#include "production/trainning.hpp"
#include "progression/buyed_check.hpp"
#include "progression/gate_point.hpp"
#include "progression/gates.hpp"
#include "progression/help.hpp"
#include "progression/multifunctional_btn.hpp"
#include "progression/price_corection.hpp"
#include "progression/transfer_resources.hpp"
#include "progression/tutorial.hpp"
#include "raiders/modul_sphere.hpp"
#include "raiders/thief.hpp"
#include "raiders/thief_arena.hpp"
#include "raiders/thief_teleport.hpp"
#include "raiders/turret.hpp"
#include "raiders/turret_2.hpp"
#include "services/internet_controller.hpp"
#include "sound/designs.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <type_traits>

namespace ob {

// Built on the first call and kept, so the returned reference stays valid.
const std::vector<std::string>& game_scenes() {
  static const std::vector<std::string> names{"Sign_In", "Main Menu", "Level_1", "Level_2", "No Internet Connection",
                                              "Level_Error"};
  return names;
}

// Fields whose text names a picture the window draws, on whatever component carries them; a
// field whose name starts with "cursor" names a cursor image.
const std::vector<std::string>& picture_field_names() {
  static const std::vector<std::string> names{"sprite",          "Sound_ON",         "Sound_OFF", "Barrel_S_Image",
                                              "Crystal_S_Image", "Asteroid_S_Image", "Gold_Image"};
  return names;
}

namespace {

// Calls f(std::type_identity<T>{}) for each type, in order.
template <class... Ts, class F>
void for_types(F&& f) {
  (f(std::type_identity<Ts>{}), ...);
}

// The class a pointer to member belongs to.
template <class M>
struct class_of;
template <class T, class F>
struct class_of<F T::*> {
  using type = T;
};
template <class M>
using class_of_t = typename class_of<M>::type;

// The object a reference field names: the object itself, or the one a component sits on.
GameObject* object_of(GameObject* o) { return o; }
GameObject* object_of(const Component* c) { return c ? &c->object() : nullptr; }

// Components are read through their own classes, so a rule cannot name a field that does not
// exist. Messages name fields as scene files write them, from the type's table.
class Checker {
 public:
  // Keeps a reference, so the world must outlive the checker.
  explicit Checker(const World& w) : w_(w) {}

  // The rules do not depend on one another; their order only sets the order of the report. The
  // list is moved out at the end, so a checker is meant for one run.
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
        if (c->removed() || &c->type() != &type_of<AudioSource>()) continue;
        const std::string& name = static_cast<const AudioSource&>(*c).clip;
        if (name.empty())
          problem(*o, "AudioSource has no clip");
        else if (!sound::find_design(name))
          problem(*o, "AudioSource clip \"" + name + "\" has no sound design");
      }
    }
  }

  // Every live, non-template object's components of the type.
  template <class T>
  std::vector<const T*> all() const {
    std::vector<const T*> out;
    for (auto& o : w_.objects()) {
      if (o->destroyed() || o->is_template()) continue;
      for (auto& c : o->components())
        if (!c->removed() && &c->type() == &type_of<T>()) out.push_back(static_cast<const T*>(c));
    }
    return out;
  }

  // The name scene files give the member at `member` of `c`, found in the type's table by
  // address.
  static std::string field_name(const Component& c, const void* member) {
    for (const FieldInfo& f : c.type().fields) {
      if (!f.is_member) continue;
      bool same = false;
      f.view(c, [&](const void* at) { same = at == member; });
      if (same) return f.name;
    }
    return "(unlisted field)";
  }

  // "Type.field" for messages.
  static std::string name_of(const Component& c, const void* member) {
    return c.type().name + "." + field_name(c, member);
  }

  // A reference the behaviour cannot do without.
  template <class P>
  void require(const Component& c, P* const& field) {
    if (!object_of(field)) problem(c.object(), name_of(c, &field) + " is not set");
  }

  void deposits() {
    for (auto& o : w_.objects()) {
      if (o->destroyed() || o->is_template()) continue;
      for_types<CrystalDeposits, MeteoriteDeposits, GoldDeposits>([&](auto kind) {
        using D = typename decltype(kind)::type;
        if (o->tag != D::kind) return;
        const D* d = o->get<D>();
        if (!d) {
          problem(*o, "tagged \"" + o->tag + "\" but carries no " + std::string(D::type_name));
          return;
        }
        require(*d, d->destination_Point);
        if (!o->solid_collider()) problem(*o, "a deposit needs a solid collider for taps");
      });
    }
  }

  // A list of references that needs `need` entries, none of them empty.
  void entries(const Component& c, const std::vector<GameObject*>& list, size_t need, const std::string& field) {
    if (list.size() < need)
      problem(c.object(), field + " has " + std::to_string(list.size()) + " entries; " + std::to_string(need) +
                              " are needed");
    for (size_t i = 0; i < list.size(); ++i)
      if (!list[i]) problem(c.object(), field + "[" + std::to_string(i) + "] is empty");
  }

  void ledger_visuals() {
    using Carried = std::vector<GameObject*> GameController::*;
    static const std::pair<Carried, size_t> arrays[] = {{&GameController::All_Spaceman_Barell_S, 10},
                                                        {&GameController::All_Spaceman_Crystal_S, 15},
                                                        {&GameController::All_Spaceman_Meteorite_S, 20},
                                                        {&GameController::All_Spaceman_Gold_S, 15}};
    for (const GameController* g : all<GameController>())
      for (auto [member, need] : arrays) entries(*g, g->*member, need, field_name(*g, &(g->*member)));
  }

  // Pickups of one kind and the spawners whose pools hold them.
  template <class Pickup, class Spawner>
  void pickup_pools(Spawner* Pickup::*spawner_of, std::vector<GameObject*> Spawner::*pool_of) {
    std::map<const GameObject*, std::vector<const GameObject*>> inactive_by_spawner;
    for (const Pickup* p : all<Pickup>()) {
      require(*p, p->GameController);
      if (!(p->*spawner_of)) {
        problem(p->object(), name_of(*p, &(p->*spawner_of)) + " is not set");
        continue;
      }
      const GameObject* spawner = &(p->*spawner_of)->object();
      if (!p->object().colliders.empty() && p->object().solid_collider() == nullptr)
        problem(p->object(), "a pickup needs a solid collider as well as its trigger, to be tapped");
      if (!p->object().active_self()) inactive_by_spawner[spawner].push_back(&p->object());
    }
    for (const Spawner* s : all<Spawner>()) {
      const std::vector<GameObject*>& pool = s->*pool_of;
      const std::string name = field_name(*s, &pool);
      std::map<const GameObject*, int> count;
      for (const GameObject* o : pool) {
        if (!o) {
          problem(s->object(), name + " holds an empty entry");
          continue;
        }
        ++count[o];
        const Pickup* pc = o->get<Pickup>();
        if (!pc)
          problem(s->object(), name + " lists \"" + o->id + "\", which is no " + std::string(Pickup::type_name));
        else if (object_of(pc->*spawner_of) != &s->object())
          problem(s->object(), name + " lists \"" + o->id + "\", which belongs to another spawner");
        if (o->active_self()) problem(s->object(), name + " lists \"" + o->id + "\", which starts active");
      }
      for (auto& [o, n] : count)
        if (n > 1) problem(s->object(), name + " lists \"" + o->id + "\" " + std::to_string(n) + " times");
      for (auto* o : inactive_by_spawner[&s->object()])
        if (!count.count(o)) problem(*o, "starts inactive but is not in the pool " + name + " of \"" + s->object().id + "\"");
    }
  }

  void pickups() {
    pickup_pools(&Barell::OilSpawn, &OilSpawn::Barell_S);
    pickup_pools(&Crystal::HeavyMachineryCry, &HeavyMachineryCry::Rock_S);
    pickup_pools(&Gold::HeavyMachineryGold, &HeavyMachineryGold::Rock_S);
    pickup_pools(&Asteroid::HeavyMachinery, &HeavyMachinery::Rock_S);
  }

  void miner_triggers() {
    for (const Miner_Trigger* t : all<Miner_Trigger>()) {
      GameObject* other = t->Second_Trigger;
      if (!other) {
        problem(t->object(), name_of(*t, &t->Second_Trigger) + " is not set");
        continue;
      }
      const Miner_Trigger* back = other->get<Miner_Trigger>();
      if (!back || back->Second_Trigger != &t->object())
        problem(t->object(), "its Second_Trigger \"" + other->id + "\" does not name it back");
      else if (t->object().active_self() == other->active_self())
        problem(t->object(), "exactly one trigger of a miner's pair must start active");
    }
  }

  void thieves() {
    for_types<Thief, Thief_Arena>([&](auto kind) {
      using T = typename decltype(kind)::type;
      const std::string type(T::type_name);
      for (const T* t : all<T>()) {
        if (t->object().name != "Thief")
          problem(t->object(), type + " must be named \"Thief\" so that turrets and spheres see it");
        require(*t, t->Thief_Teleport);
        const GameObject* body = t->Thief_Dead_Template;
        if (!body) {
          problem(t->object(), name_of(*t, &t->Thief_Dead_Template) + " is not set");
        } else if (!body->is_template()) {
          problem(t->object(), "Thief_Dead_Template \"" + body->id + "\" is not a template");
        } else if (!body->get<Destroy_sceneObject>()) {
          problem(t->object(), "Thief_Dead_Template \"" + body->id + "\" does not remove itself (Destroy_sceneObject)");
        }
      }
    });
    for (const Thief* t : all<Thief>())
      if (t->Point_S.empty()) problem(t->object(), name_of(*t, &t->Point_S) + " needs at least one point");
  }

  void shop_elements() {
    for (const BuyedCheck* b : all<BuyedCheck>()) {
      require(*b, b->GameController);
      require(*b, b->GUI_Element);
      if (const GameObject* panel = b->GUI_Element) {
        if (!panel->get<PriceCorection>())
          problem(b->object(), "its GUI_Element \"" + panel->id + "\" carries no PriceCorection");
        if (b->Multifunctional && !panel->get<MultifunctionalBTN>())
          problem(b->object(), "is Multifunctional but its GUI_Element \"" + panel->id + "\" has no MultifunctionalBTN");
      }
      const GameObject* bought = b->Shop_Element;
      if (!bought) problem(b->object(), name_of(*b, &b->Shop_Element) + " is not set");
      else if (bought->active_self()) problem(b->object(), "its Shop_Element \"" + bought->id + "\" starts active");
      if (const GameObject* next = b->Next_Element) {
        if (!next->get<BuyedCheck>()) problem(b->object(), "Next_Element \"" + next->id + "\" has no BuyedCheck");
        if (!next->visual) problem(b->object(), "Next_Element \"" + next->id + "\" has no visual to recolour");
        if (!next->get<AnimationRig>()) problem(b->object(), "Next_Element \"" + next->id + "\" has no AnimationRig");
      }
      for (const std::string* m : {&b->Black, &b->Red})
        if (!m->empty() && !w_.materials().count(*m)) problem(b->object(), "material \"" + *m + "\" is not in the scene");
    }
  }

  // Lists of visuals and pages need as many entries as the behaviour shows.
  template <class T>
  void min_entries(std::vector<GameObject*> T::*member, size_t min) {
    for (const T* c : all<T>()) entries(*c, c->*member, min, name_of(*c, &(c->*member)));
  }

  void visual_arrays() {
    min_entries(&Loader::Barrel_S, 9);
    min_entries(&Crystal_Drone::local_Crystal_S, 6);
    min_entries(&GoldDrone::local_Gold_S, 6);
    min_entries(&Tutorial::All_Page_S, 7);
    min_entries(&Thief::Barrel_S, 1);
    min_entries(&Loader::Point_S, 1);
    min_entries(&Asteroid_Drone_2::Point_S, 1);
    min_entries(&Crystal_Drone_2::Point_S, 1);
    min_entries(&Gold_Drone_2::Point_S, 1);
  }

  // The messages a rig's events send, over all its states.
  static std::set<std::string> event_messages(const GameObject& rig_object) {
    std::set<std::string> out;
    if (const AnimationRig* rig = rig_object.get<AnimationRig>())
      for (const AnimState& st : rig->states)
        for (const AnimEvent& e : st.events) out.insert(e.message);
    return out;
  }

  // Digging happens in the animation: its events reach the digger on the rig's own object.
  template <class T>
  void dig_rig(AnimationRig* T::*member, std::initializer_list<const char*> events) {
    for (const T* c : all<T>()) {
      const std::string field = name_of(*c, &(c->*member));
      const GameObject* rig = object_of(c->*member);
      if (!rig) {
        problem(c->object(), field + " is not set");
        continue;
      }
      if (rig != &c->object()) {
        problem(c->object(), field + " is on \"" + rig->id + "\": its events would not reach this object");
        continue;
      }
      const auto messages = event_messages(*rig);
      for (const char* e : events)
        if (!messages.count(e)) problem(c->object(), "its dig animation has no event calling " + std::string(e));
    }
  }

  void dig_rigs() {
    dig_rig(&Spaceman::Anim, {"Add_Deposit_S", "Play_Dig_Audio"});
    dig_rig(&Miner::Animator, {"Add_Resource_S"});
  }

  static bool has_trigger(const GameObject& o) {
    for (auto& c : o.colliders)
      if (c.trigger) return true;
    return false;
  }

  // Behaviours that act when something walks in need a trigger volume.
  void trigger_volumes() {
    for_types<CrystalDeposits, MeteoriteDeposits, GoldDeposits, SpaceStation, Barell, Crystal, Gold, Asteroid, Turret,
              Turret_2, Modul_Sphere, Miner_Trigger>([&](auto kind) {
      using T = typename decltype(kind)::type;
      for (const T* c : all<T>())
        if (!has_trigger(c->object())) problem(c->object(), std::string(T::type_name) + " needs a trigger volume");
    });
  }

  // Whether a world point lies inside one of the object's trigger volumes.
  static bool in_trigger(const GameObject& zone, glm::vec3 p) {
    // The point is taken into the zone's own space, where the collider's centre and size apply
    // without scale or rotation. With a zone scaled by 2, a point 3 away in x is 1.5 away locally
    // and lies inside a box of width 4, whose limit is 2.
    const glm::mat4 inv = glm::inverse(zone.world_matrix());
    const glm::vec3 local = glm::vec3(inv * glm::vec4(p, 1.f));
    for (auto& c : zone.colliders) {
      if (!c.trigger) continue;
      const glm::vec3 d = local - c.center;
      // For a sphere size.x is the radius, while a box holds full side lengths and is compared by
      // halves. A box 2 high accepts local heights up to 2 from its centre: half its height plus
      // the slack of 1.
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
    for (const Thief_Arena* t : all<Thief_Arena>()) {
      for (auto [point, message] : {std::pair{&t->toBase, "Step_2"}, std::pair{&t->Step_2_Pos, "Step_3"}}) {
        const GameObject* at = *point;
        if (!at) {
          problem(t->object(), name_of(*t, point) + " is not set");
          continue;
        }
        bool found = false;
        for (const Modul_Sphere* s : all<Modul_Sphere>())
          if (s->Message == message && in_trigger(s->object(), at->world_position())) found = true;
        if (!found)
          problem(t->object(), std::string("no Modul_Sphere sending \"") + message + "\" covers its " +
                                   field_name(*t, point) + " \"" + at->id + "\"");
      }
    }
  }

  // Cycle lengths are divided by: they must be above zero, and an oil field
  // keeps more than one second after the cuts of its training rigs.
  void cycles() {
    for_types<OilSpawn, Driller_Asteroid, Driller_Crystal_S, Driller_Gold, Oil_Pump_Auto, Power_Station, SolarBattery,
              HeavyMachinery, HeavyMachineryCry, HeavyMachineryGold>([&](auto kind) {
      using T = typename decltype(kind)::type;
      for (const T* c : all<T>())
        if (c->Spawn_Time <= 0) problem(c->object(), name_of(*c, &c->Spawn_Time) + " must be above 0");
    });
    std::map<const GameObject*, int> rigs;
    for (const Trainning* r : all<Trainning>())
      if (const GameObject* field = object_of(r->OilSpawn)) ++rigs[field];
    for (auto& [field, n] : rigs) {
      const OilSpawn* spawn = field->get<OilSpawn>();
      if (!spawn) continue;
      if (static_cast<double>(spawn->Spawn_Time) - n <= 1)
        problem(*field, name_of(*spawn, &spawn->Spawn_Time) + " must stay above 1 second after the cut of its " +
                            std::to_string(n) + " training rig(s)");
    }
  }

  // Panels that their behaviour opens must be closed when the scene starts.
  void closed_at_start() {
    auto closed = [&](const Component& c, GameObject* const& field) {
      if (GameObject* o = field)
        if (o->active_self()) problem(*o, name_of(c, &field) + " of \"" + c.object().id + "\" must start inactive");
    };
    for (const Transfer_Resources* c : all<Transfer_Resources>()) closed(*c, c->Transfer_GUI);
    for (const Help* c : all<Help>()) closed(*c, c->GUI);
    for (const BuyedCheck* c : all<BuyedCheck>()) closed(*c, c->GUI_Element);
    for (const Tutorial* c : all<Tutorial>())
      for (const GameObject* page : c->All_Page_S)
        if (page && page->active_self()) problem(*page, "a tutorial page must start inactive");
  }

  void spawners() {
    for (const Thief_Teleport* s : all<Thief_Teleport>()) {
      require(*s, s->Thief);
      if (s->Min_Time_Out > s->Max_Time_Out)
        problem(s->object(), name_of(*s, &s->Min_Time_Out) + " is above " + field_name(*s, &s->Max_Time_Out));
    }
  }

  void gates() {
    for (const Gates* g : all<Gates>()) {
      const GameObject* block = g->Nav_Obstacle;
      if (!block)
        problem(g->object(), name_of(*g, &g->Nav_Obstacle) + " is not set: the gate would never block the way");
      else if (!block->nav.obstacle)
        problem(g->object(), "its Nav_Obstacle \"" + block->id + "\" is no navigation obstacle");
      require(*g, g->GameController);
    }
    for (const Gate_Point* p : all<Gate_Point>()) require(*p, p->Gates);
  }

  void exchange_choices() {
    for (const Exchange* e : all<Exchange>())
      for (const int* index : {&e->Give_Index, &e->Send_Index})
        if (*index < 0 || *index > 3) problem(e->object(), name_of(*e, index) + " must be a resource kind, 0 to 3");
  }

  // Points that agents walk to must lie on the navigation mesh (within the
  // reach the walkers allow), else they stop short for good.
  void reachable_points() {
    const NavSystem* nav = w_.system<NavSystem>();
    const NavWorld* mesh = nav ? nav->mesh() : nullptr;
    if (!mesh) return;
    auto on_mesh = [&](const Component& c, const void* field, const GameObject* p) {
      if (!p) return;
      const glm::vec3 at = p->world_position();
      const auto near = mesh->nearest_point(at, {0.3f, 1.5f, 0.3f});
      if (!near || glm::length(glm::vec2(near->x - at.x, near->z - at.z)) > 0.3f)
        problem(c.object(), name_of(c, field) + " point \"" + p->id + "\" is off the navigation mesh");
    };
    auto point = [&](auto member) {
      for (const auto* c : all<class_of_t<decltype(member)>>()) on_mesh(*c, &(c->*member), c->*member);
    };
    point(&Thief::toTeleport);
    point(&Thief_Arena::toBase);
    point(&Thief_Arena::toTeleport);
    point(&Thief_Arena::Step_2_Pos);
    point(&Miner::toRock);
    point(&Miner::toBase);
    point(&CrystalDeposits::destination_Point);
    point(&MeteoriteDeposits::destination_Point);
    point(&GoldDeposits::destination_Point);
    auto route = [&](auto member) {
      for (const auto* c : all<class_of_t<decltype(member)>>())
        for (const GameObject* p : c->*member) on_mesh(*c, &(c->*member), p);
    };
    route(&Thief::Point_S);
    route(&Loader::Point_S);
    for (const Spaceman* c : all<Spaceman>())
      for (GameObject* Spaceman::*f : {&Spaceman::toGold_Position_1, &Spaceman::toGold_Position_2,
                                       &Spaceman::toMeteorite_Position_1, &Spaceman::toMeteorite_Position_2,
                                       &Spaceman::toCrystal_Position_1, &Spaceman::toCrystal_Position_2,
                                       &Spaceman::toDeposit_Position_1, &Spaceman::toDeposit_Position_2})
        on_mesh(*c, &(c->*f), c->*f);
  }

  // The astronaut's button points beside each kind of zone, both inside one of its volumes.
  template <class Zone>
  void approach_zone(const Spaceman& s, GameObject* Spaceman::*first, GameObject* Spaceman::*second) {
    for (GameObject* Spaceman::*member : {first, second}) {
      const std::string field = name_of(s, &(s.*member));
      const GameObject* p = s.*member;
      if (!p) {
        problem(s.object(), field + " is not set");
        continue;
      }
      bool inside = false;
      for (const Zone* z : all<Zone>()) inside = inside || in_trigger(z->object(), p->world_position());
      if (!inside)
        problem(s.object(), field + " \"" + p->id + "\" lies in no " + std::string(Zone::type_name) + " trigger volume");
    }
  }

  // Walking to an approach point must end inside the volume that starts the
  // digging (or the banking).
  void approach_points() {
    for_types<CrystalDeposits, MeteoriteDeposits, GoldDeposits>([&](auto kind) {
      using D = typename decltype(kind)::type;
      for (const D* d : all<D>())
        if (const GameObject* p = d->destination_Point; p && !in_trigger(d->object(), p->world_position()))
          problem(d->object(), "its destination_Point \"" + p->id + "\" lies outside its trigger volume");
    });
    for (const Spaceman* s : all<Spaceman>()) {
      approach_zone<CrystalDeposits>(*s, &Spaceman::toCrystal_Position_1, &Spaceman::toCrystal_Position_2);
      approach_zone<MeteoriteDeposits>(*s, &Spaceman::toMeteorite_Position_1, &Spaceman::toMeteorite_Position_2);
      approach_zone<GoldDeposits>(*s, &Spaceman::toGold_Position_1, &Spaceman::toGold_Position_2);
      approach_zone<SpaceStation>(*s, &Spaceman::toDeposit_Position_1, &Spaceman::toDeposit_Position_2);
    }
  }

  // The parts a rig moves are parts of the object's model, and no shape
  // stands in for a kind that is drawn with a model elsewhere in the scene
  // (the kind being the scene material both are drawn with).
  void models() {
    // Filled in a pass of its own before any object is judged, so a plain shape is caught even
    // when it comes earlier in the scene than the model. The first model seen for a material is
    // the one named in the message.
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
      // Uses the concrete rig type, not the JSON form, to reach the parts each state moves.
      // Templates are checked as well.
      const auto* rig = o->get<AnimationRig>();
      if (!rig) continue;
      for (const auto& s : rig->states)
        for (const auto& m : s.parts) {
          // The missing model must be ruled out first, as the second test looks inside it. A
          // negative index from find_part means the model has no such part.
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
    static const std::set<std::string, std::less<>> kSpriteFields(picture_field_names().begin(),
                                                                   picture_field_names().end());
    for (auto& o : w_.objects()) {
      if (o->destroyed()) continue;
      for (auto& c : o->components()) {
        if (c->removed()) continue;
        for (const FieldInfo& f : c->type().fields) {
          const bool cursor = f.name.rfind("cursor", 0) == 0;
          if (!cursor && !kSpriteFields.count(f.name)) continue;
          if (f.codec != &FieldCodec<std::string>::ops()) continue;
          std::string name;
          f.view(*c, [&](const void* value) { name = *static_cast<const std::string*>(value); });
          if (name.empty()) continue;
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
    // At size 10 the text "AB c" measures 6.8 + 6.8 + 3.2 + 6 = 22.8.
    float width = 0;
    for (unsigned char ch : text) {
      // Bytes of the form 10xxxxxx continue a character already counted, so a two-byte letter adds
      // one width, not two.
      if ((ch & 0xC0) == 0x80) continue;  // inside a UTF-8 sequence
      width += size * (ch == ' ' ? 0.32f : std::isupper(ch) ? 0.68f : 0.6f);
    }
    int lines = 1;
    // A wrap of 0 or less means one line of any length. With a wrap of 100, a width of 250 becomes
    // 3 lines of width 100, and at size 10 the height is 35.1.
    if (wrap > 0 && width > wrap) {
      lines = static_cast<int>(std::ceil(width / wrap));
      width = wrap;
    }
    return {width, size * 1.17f * static_cast<float>(lines)};
  }

  // A rectangle is x, y, width, height. The comparisons are strict, so touching edges do not
  // overlap: one from 0 to 10 and one starting at 10 are clear of each other.
  static bool overlap(glm::vec4 a, glm::vec4 b) {
    return a.x < b.x + b.z && b.x < a.x + a.z && a.y < b.y + b.w && b.y < a.y + a.w;
  }

  // Shown only while something is open (a panel that holds off world taps).
  static bool in_overlay(const GameObject& o) {
    for (const GameObject* p = &o; p; p = p->parent())
      if (p->get<GUICheckController>()) return true;
    return false;
  }

  // The screen rectangle of a HUD widget that can stand in a label's way; null for anything else
  // (an image fully transparent is no widget there).
  static const Rect* widget_rect(const Component& c) {
    const TypeInfo& type = c.type();
    if (&type == &type_of<Button>()) return &static_cast<const Button&>(c).rect;
    if (&type == &type_of<Slider>()) return &static_cast<const Slider&>(c).rect;
    if (&type == &type_of<InputField>()) return &static_cast<const InputField&>(c).rect;
    if (&type == &type_of<Joystick>()) return &static_cast<const Joystick&>(c).rect;
    if (&type == &type_of<Image>()) {
      const Image& image = static_cast<const Image&>(c);
      return image.color.a > 0.01f ? &image.rect : nullptr;
    }
    return nullptr;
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
        const TypeInfo& type = c->type();
        if (&type == &type_of<Label>()) {
          const auto& l = static_cast<const Label&>(*c);
          if (l.text.empty()) continue;
          if (!l.world_space) {
            if (!in_overlay(*o)) widgets.push_back({o, l.text, l.rect, 0});
            continue;
          }
          const glm::vec3 s = cam->world_to_screen(o->world_position());
          if (s.z <= 0) continue;
          const glm::vec2 at = glm::vec2(s) * to_canvas;
          if (at.x < 0 || at.y < 0 || at.x > 1280 || at.y > 720) continue;
          const glm::vec2 e = text_extent(l.text, l.font_size, l.rect.width) + glm::vec2(6);
          labels.push_back({o, l.text, {at.x - e.x / 2, at.y - e.y / 2, e.x, e.y}, s.z});
        } else if (const Rect* rect = widget_rect(*c)) {
          if (in_overlay(*o)) continue;
          widgets.push_back({o, "", *rect, 0});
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
    // Points into the world and is not owned; the end points are copied as positions.
    const GameObject* walker = nullptr;
    std::string from_name, to_name;
    glm::vec3 from{0}, to{0};
    float arrival = 0.5f;  // how close the walker's own rule wants it
    bool in_3d = false;    // the walker measures height too
    bool raider = false;
  };

  struct Walked {
    // Stays false when the agent could not be put on the mesh or got no path; the other fields
    // then mean nothing.
    bool started = false;
    PathStatus status = PathStatus::Invalid;
    glm::vec3 stop{0};
    // Zero means arrived; walk() clears any distance within the tolerance.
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
      r.raider = &c.type() == &type_of<Thief_Arena>();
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
    for_types<CrystalDeposits, MeteoriteDeposits, GoldDeposits>([&](auto kind) {
      for (const auto* d : all<typename decltype(kind)::type>()) deposit_points.push_back(d->destination_Point);
    });
    for (const Spaceman* s : all<Spaceman>()) {
      std::vector<GameObject*> points = deposit_points;
      for (GameObject* p : {s->toCrystal_Position_1, s->toCrystal_Position_2, s->toMeteorite_Position_1,
                            s->toMeteorite_Position_2, s->toGold_Position_1, s->toGold_Position_2})
        points.push_back(p);
      GameObject* stations[] = {s->toDeposit_Position_1, s->toDeposit_Position_2};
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
    auto walk_round = [&](const Component& c, const std::vector<GameObject*>& route, float arrival) {
      std::vector<GameObject*> points;
      for (GameObject* p : route)
        if (p) points.push_back(p);
      if (points.empty()) return points;
      add(c, start, c.object().world_position(), points.front(), arrival, true);
      for (size_t i = 0; i + 1 < points.size(); ++i) add_from(c, points[i], points[i + 1], arrival, true);
      add_from(c, points.back(), points.front(), arrival, true);
      return points;
    };
    for (const Thief* t : all<Thief>())
      for (GameObject* p : walk_round(*t, t->Point_S, 0.3f)) add_from(*t, t->toTeleport, p, 0.3f, true);
    // The raider's steps come from the spheres around its goal and its way out.
    for (const Thief_Arena* t : all<Thief_Arena>()) {
      GameObject* base = t->toBase;
      add(*t, start, t->object().world_position(), base, 0.5f);
      add_from(*t, base, t->Step_2_Pos, 0.5f);
      add_from(*t, t->toTeleport, base, 0.5f);
    }
    for (const Miner* m : all<Miner>()) {
      GameObject* rock = m->toRock;
      GameObject* base = m->toBase;
      add(*m, start, m->object().world_position(), rock, 0.5f);
      add_from(*m, rock, base, 0.5f);
      add_from(*m, base, rock, 0.5f);
    }
    // The loader switches waypoints within 0.3, height included.
    for (const Loader* l : all<Loader>()) walk_round(*l, l->Point_S, 0.3f);
    return out;
  }

  // Walks a route frame by frame as the walker's agent would.
  Walked walk(const NavWorld& mesh, const Route& r) const {
    Walked w;
    NavAgentState agent;
    if (const NavAgent* a = r.walker->get<NavAgent>()) {
      agent.speed = a->speed;
      agent.acceleration = a->acceleration;
      agent.stopping_distance = a->stopping_distance;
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
    for (const Gates* g : all<Gates>())
      if (const GameObject* door = g->Nav_Obstacle)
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
    for (const Turret_2* t : all<Turret_2>()) {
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
    for (const GameObject* p = &o; p; p = p->parent()) {
      if (p->tag == "Clickable" || p->nav.walkable) return true;
      bool moves = false;
      for_types<NavAgent, Crystal_Drone, GoldDrone, Asteroid_Drone_2, Crystal_Drone_2, Gold_Drone_2, SpaceShip,
                BuyedCheck>([&](auto kind) { moves = moves || p->get<typename decltype(kind)::type>(); });
      if (moves) return true;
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
    if (all<InternetController>().empty())
      problems_.push_back({w_.scene_name(), "(scene)", "carries no InternetController"});
  }

  const World& w_;
  std::vector<SceneProblem> problems_;
};

}  // namespace

// The checker is a temporary; its list is moved out before it goes away.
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
      const BuyedCheck* b = o->get<BuyedCheck>();
      if (!b) continue;
      const int index = b->Index;
      const std::string where = name + "/" + o->id;
      if (auto [it, fresh] = indices.emplace(index, where); !fresh)
        problems.push_back({name, o->id, "shop Index " + std::to_string(index) + " is already used by " + it->second});
      if (index == 58 && name == "Level_1") saw_58_in_level_1 = true;
    }
  }
  const bool levels_checked = std::find(scenes.begin(), scenes.end(), "Level_1") != scenes.end();
  if (levels_checked && !saw_58_in_level_1)
    problems.push_back({"Level_1", "(scene)", "no shop element with Index 58 (it makes the second level available)"});
  return problems;
}

}  // namespace ob
