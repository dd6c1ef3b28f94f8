#pragma once
// Objects, components, hierarchy, lifecycle and named messages.
//
// The frame, always in this order (World::frame):
//   1. advance time (fixed 1/60 s headless, real clamped to 0.1 s in the app) x time scale;
//      completions handed over from other threads run here;
//   2. input: pointer button, position and axes, joystick, UI widget presses;
//   3. physics: pointer enter/leave/down/up, trigger enter/leave;
//   4. start() of components that have not started and whose object is active;
//   5. update() of every active component;
//   6. routines whose wait has ended, in the order they fell due;
//   7. movers: navigation agents, animation rigs and clip players advance;
//   8. late_update();
//   9. deferred work: destroys (now or timed), component removals, a requested scene load.
#include "platform/reflect.hpp"
#include "platform/scheduler.hpp"
#include "platform/time.hpp"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ob {

class Engine;
class World;
class SaveStore;

struct Transform {
  glm::vec3 position{0.f};
  glm::quat rotation{1.f, 0.f, 0.f, 0.f};
  glm::vec3 scale{1.f};
};

// Rotation from Euler degrees in the scene's order: z first, then x, then y.
glm::quat euler_degrees(glm::vec3 degrees);
glm::vec3 to_euler_degrees(const glm::quat& q);

struct ColliderDesc {
  enum class Shape { Box, Sphere } shape = Shape::Box;
  glm::vec3 center{0.f};
  glm::vec3 size{1.f};  // box: full size; sphere: size.x is the radius
  bool trigger = false;
};

struct Model;

struct VisualDesc {
  std::string shape = "box";  // box, sphere, cylinder, capsule, plane
  glm::vec3 size{1.f};
  std::string material;       // a named material of the scene, swappable at run time
  glm::vec4 color{1.f};       // used when the material has no entry
  // A named model drawn instead of the shape, fitted into the box the shape
  // would fill; `model_data` is its geometry, read when the scene loads.
  std::string model;
  std::shared_ptr<const Model> model_data;
  bool sized = false;  // the file gave a size
};

// The scene's surroundings, drawn by the app only.
struct Environment {
  std::string sky = "none";      // none: the camera's background colour; space: stars, a planet, a nebula
  std::string terrain = "none";  // none, rust or ice: an asteroid surface under the walkable ground
  glm::vec4 planet{0.8f, 0.45f, 0.3f, 1.f};
  glm::vec4 nebula{0.35f, 0.2f, 0.55f, 1.f};
  uint32_t seed = 1;
  // Light: the sky's and the ground's ambient and the sun's colour.
  glm::vec4 ambient_sky{0.46f, 0.44f, 0.48f, 1.f};
  glm::vec4 ambient_ground{0.28f, 0.22f, 0.2f, 1.f};
  glm::vec4 sunlight{0.78f, 0.74f, 0.68f, 1.f};
  // The terrain's colours: the flat pads, the slopes, the deep falls and the
  // frozen lake (low ground among the pads filled up to one level; off when
  // `lake` is false).
  glm::vec4 pad{0.50f, 0.31f, 0.21f, 1.f};
  glm::vec4 slope{0.50f, 0.26f, 0.15f, 1.f};
  glm::vec4 deep{0.30f, 0.17f, 0.12f, 1.f};
  glm::vec4 lake_color{0.45f, 0.68f, 0.88f, 1.f};
  bool lake = false;
  float variation = 0.2f;  // how much the ground's shade varies in patches (0: none)
  std::vector<std::string> scatter;  // models strewn on the slopes, picked in turn by chance
};

struct NavDesc {
  bool walkable = false;  // ground the navigation mesh is built from
  bool obstacle = false;  // carves the mesh while the object is active
};

class Component {
 public:
  virtual ~Component() = default;
  virtual const TypeInfo& type() const = 0;

  // Lifecycle, called by the world.
  virtual void awake() {}
  virtual void on_enable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void late_update() {}
  virtual void on_disable() {}
  virtual void on_destroy() {}
  // Physics and pointer callbacks.
  virtual void on_trigger_enter(GameObject& /*other*/) {}
  virtual void on_trigger_exit(GameObject& /*other*/) {}
  virtual void on_pointer_enter() {}
  virtual void on_pointer_exit() {}
  virtual void on_pointer_down() {}
  virtual void on_pointer_up() {}
  virtual void on_pointer_click() {}  // released over the collider where the press began
  // Engine movers (navigation agents, animation rigs) advance in step 7.
  virtual void move_step(float /*dt*/) {}

  GameObject& object() const { return *object_; }
  World& world() const;
  const FrameTime& time() const;

  bool enabled() const { return enabled_; }
  void set_enabled(bool on);
  bool is_active_and_enabled() const;
  bool removed() const { return removed_; }

  // Routines and repeating invocations owned by this component.
  RoutineId start_routine(Routine r);
  void stop_routine(RoutineId id);
  // Routines end when their object is switched off. A component whose work is
  // a routine says here (in start()) what to start each time it is enabled
  // again after such a switch-off, so that it goes on working.
  void restart_with(std::function<Routine()> again);
  // The usual case: make()'s routine now, and a fresh one after every switch-off.
  RoutineId start_restarting(std::function<Routine()> make);
  RoutineId invoke_repeating(std::function<void()> fn, double first_delay, double period);
  RoutineId invoke(std::function<void()> fn, double delay) { return invoke_repeating(std::move(fn), delay, 0); }

 protected:
  Component() = default;
  Component(const Component& o) : enabled_(o.enabled_), is_mover_(o.is_mover_) {}
  // Engine components that advance in step 7 call this in their constructor.
  void set_mover() { is_mover_ = true; }
  Component& operator=(const Component&) = delete;

 private:
  friend class World;
  friend class GameObject;
  friend class Scheduler;
  GameObject* object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool enable_called_ = false;  // on_enable ran without a matching on_disable
  bool started_ = false;
  bool pending_start_ = false;
  bool removed_ = false;
  bool object_active_ = false;  // mirrors the object's active_in_hierarchy() for the update passes
  bool is_mover_ = false;
  bool switched_off_ = false;  // its object went inactive since it last ran
  uint64_t order_ = 0;  // creation order in the world: the order of the update passes
  std::function<Routine()> restart_;
  std::vector<uint32_t> routine_slots_;

  void on_enable_and_restart();
};

class GameObject {
 public:
  // Identity.
  std::string id;  // unique in the scene file; copies get "<template id>#<n>"
  std::string name;
  std::string tag;
  Transform transform;  // local to the parent
  std::vector<ColliderDesc> colliders;  // solid shapes and trigger volumes
  const ColliderDesc* solid_collider() const {
    for (auto& c : colliders)
      if (!c.trigger) return &c;
    return nullptr;
  }
  std::optional<VisualDesc> visual;
  NavDesc nav;

  World& world() const { return *world_; }
  uint32_t uid() const { return uid_; }
  bool is_template() const { return template_; }
  bool destroyed() const { return destroyed_; }

  // Activity.
  bool active_self() const { return active_self_; }
  bool active_in_hierarchy() const { return active_in_hierarchy_; }
  void set_active(bool on);

  // Hierarchy and world transform.
  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  void set_parent(GameObject* parent, bool keep_world = true);
  glm::mat4 world_matrix() const;
  glm::vec3 world_position() const;
  glm::quat world_rotation() const;
  glm::vec3 world_scale() const;
  void set_world_position(glm::vec3 p);
  void set_world_rotation(glm::quat q);
  glm::vec3 forward() const;  // +z of the object in world space
  void look_at(glm::vec3 target, glm::vec3 up = {0, 1, 0});
  void translate(glm::vec3 delta) { set_world_position(world_position() + delta); }
  void rotate_degrees(glm::vec3 euler);  // about the object's own axes, z-x-y

  // Components.
  template <class T>
  T* get() const {
    for (auto& c : components_)
      if (!c->removed_ && &c->type() == &type_of<T>()) return static_cast<T*>(c.get());
    return nullptr;
  }
  template <class T>
  T* add() {
    return static_cast<T*>(add(type_of<T>()));
  }
  Component* add(const TypeInfo& type);
  Component* get(const TypeInfo& type) const;
  Component* get(std::string_view type_name) const;
  void remove(Component* c);  // applied at the end of the frame
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Named message: every component with a no-argument operation of that name
  // runs it; others ignore it. Returns how many ran.
  int send_message(std::string_view operation);

 private:
  friend class World;
  GameObject() = default;
  void refresh_active();
  void activate_components();
  void deactivate_components();

  World* world_ = nullptr;
  uint32_t uid_ = 0;
  bool active_self_ = true;
  bool active_in_hierarchy_ = false;
  bool template_ = false;
  bool destroyed_ = false;
  bool destroy_pending_ = false;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

// Hooks that the physics and navigation systems attach to a world.
class WorldSystem {
 public:
  virtual ~WorldSystem() = default;
  virtual void physics_step(World&) {}     // step 3
  virtual void object_activity(GameObject&, bool /*active*/) {}
  virtual void object_destroyed(GameObject&) {}
};

class World {
 public:
  World(Engine* engine, std::string scene_name, uint64_t seed);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Engine* engine() const { return engine_; }
  ProcessState& process();
  SaveStore& store();
  const std::string& scene_name() const { return scene_name_; }

  // Objects.
  GameObject* create(std::string id, std::string name, GameObject* parent = nullptr, bool active = true);
  GameObject* find_id(std::string_view id) const;
  GameObject* find_name(std::string_view name) const;  // first active-or-not object with this name
  std::vector<GameObject*> find_all_tag(std::string_view tag) const;
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
  size_t live_object_count() const;
  // Copies a template (or any object) and its children at a world position and
  // rotation. The copy is active; references inside the copied subtree point
  // to the copies.
  GameObject* instantiate(const GameObject& original, glm::vec3 position, glm::quat rotation,
                          GameObject* parent = nullptr);
  void destroy(GameObject* o, double delay = 0);  // at the end of the frame (or after delay)

  // Time, randomness, routines.
  const FrameTime& time() const { return time_; }
  Random& random() { return random_; }
  Scheduler& scheduler() { return scheduler_; }

  // Scene loading by name, applied at the end of the frame.
  void request_load(std::string scene) { requested_load_ = std::move(scene); }
  const std::optional<std::string>& requested_load() const { return requested_load_; }
  void clear_requested_load() { requested_load_.reset(); }

  // Used while a scene file is read, before begin().
  void mark_template(GameObject* o) { o->template_ = true; }
  Component* attach(GameObject* o, const TypeInfo& type, bool enabled) {
    Component* c = o->add(type);
    c->enabled_ = enabled;
    return c;
  }
  void attach_child(GameObject* parent, GameObject* child) {
    child->parent_ = parent;
    parent->children_.push_back(child);
  }

  // Runs one frame of `dt` unscaled seconds.
  void frame(float unscaled_dt);
  // Activates the objects that the scene file set active (after everything was read).
  void begin();

  void add_system(std::unique_ptr<WorldSystem> s) { systems_.push_back(std::move(s)); }
  const std::vector<std::unique_ptr<WorldSystem>>& systems() const { return systems_; }
  template <class T>
  T* system() const {
    for (auto& s : systems_)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }

  // Named materials of the scene (mesh renderers swap them at run time).
  std::unordered_map<std::string, glm::vec4> materials;
  Environment environment;

  // Changes whenever an object's activity, a component's presence or enabled
  // state changes; lets lookups such as the main camera cache their answer.
  uint64_t structure_epoch() const { return epoch_; }
  void touch_structure() { epoch_ = ++last_epoch_; }  // unique across worlds
  // Tells one loaded world from the next, even at the same address.
  uint64_t serial() const { return serial_; }

  // Step 2 hook: the input layer runs widget presses and pointer state here.
  std::function<void(World&)> input_step;

 private:
  friend class GameObject;
  friend class Component;
  void register_component(Component* c);
  void join_update_passes(Component* c);
  template <void (Component::*Hook)()>
  void run_pass(const std::vector<Component*>& pass);
  void run_start_pass();
  void run_deferred();
  void mark_destroy(GameObject* o);
  void destroy_now(GameObject* o);

  Engine* engine_;
  std::string scene_name_;
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::unordered_map<std::string, GameObject*> by_id_;  // live objects only
  std::vector<Component*> components_;  // creation order
  // Started components whose class has the hook, in creation order. Contiguous
  // and free of classes without the hook, so a pass costs the same per
  // component whether the scene holds a thousand or a hundred thousand.
  std::vector<Component*> updaters_;
  std::vector<Component*> late_updaters_;
  std::vector<Component*> pending_start_;
  std::vector<Component*> movers_;
  std::vector<Component*> pending_removal_;
  struct TimedDestroy {
    double at;
    GameObject* object;
  };
  std::vector<TimedDestroy> timed_destroys_;
  // Objects whose destroy is due, a min-heap on uid: the deferred work takes
  // them in creation order without looking at every object of the scene.
  std::vector<GameObject*> destroy_queue_;
  std::vector<std::unique_ptr<WorldSystem>> systems_;
  FrameTime time_;
  Random random_;
  Scheduler scheduler_;
  uint32_t next_uid_ = 1;
  uint64_t next_order_ = 0;
  static inline uint64_t last_epoch_ = 0;
  uint64_t epoch_ = ++last_epoch_;
  const uint64_t serial_ = epoch_;
  uint64_t copies_ = 0;
  bool components_dirty_ = false;
  bool begun_ = false;
  std::optional<std::string> requested_load_;
};

}  // namespace ob
