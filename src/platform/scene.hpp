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
//
// Every component's file includes this header, so it is kept light: no <memory>, <functional>,
// maps, <optional> or glm's matrices and quaternions. Ownership is held in scene.cpp, rotations
// are the engine's own Quat (converting to and from glm::quat where glm's quaternion header is
// included), and what only the loader and the view read is in visual.hpp.
#include "platform/callback.hpp"
#include "platform/reflect.hpp"
#include "platform/scheduler.hpp"
#include "platform/time.hpp"

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace glm {
typedef mat<4, 4, float, defaultp> mat4;
}  // namespace glm

namespace ob {

class Engine;
class World;
class SaveStore;
struct VisualDesc;     // visual.hpp
struct Environment;    // visual.hpp
struct MaterialTable;  // visual.hpp

// A rotation, as a unit quaternion. It converts to and from glm::quat (where glm's quaternion
// header is included) value for value; turning vectors and composing are in scene.cpp, done by
// glm, so every result is glm's.
struct Quat {
  float w = 1.f, x = 0.f, y = 0.f, z = 0.f;
  constexpr Quat() = default;
  constexpr Quat(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}
  template <glm::qualifier Q>
  Quat(const glm::qua<float, Q>& q) : w(q.w), x(q.x), y(q.y), z(q.z) {}  // NOLINT: same value
  template <glm::qualifier Q>
  operator glm::qua<float, Q>() const {  // NOLINT: same value
    return glm::qua<float, Q>(w, x, y, z);
  }
  bool operator==(const Quat&) const = default;
};
glm::vec3 operator*(const Quat& q, const glm::vec3& v);  // v turned by q
Quat operator*(const Quat& a, const Quat& b);           // b first, then a

struct Transform {
  glm::vec3 position{0.f};
  Quat rotation{1.f, 0.f, 0.f, 0.f};
  glm::vec3 scale{1.f};
};

// Rotation from Euler degrees in the scene's order: z first, then x, then y.
Quat euler_degrees(glm::vec3 degrees);
glm::vec3 to_euler_degrees(const Quat& q);

// A list that owns what it points to, deleted with it (where the element's type is complete).
template <class T>
class OwningList {
 public:
  OwningList() = default;
  OwningList(const OwningList&) = delete;
  OwningList& operator=(const OwningList&) = delete;
  ~OwningList() { clear(); }
  void push_back(T* p) { items_.push_back(p); }
  void clear() {
    for (T* p : items_) delete p;
    items_.clear();
  }
  const std::vector<T*>& items() const { return items_; }
  size_t size() const { return items_.size(); }
  T* operator[](size_t i) const { return items_[i]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<T*> items_;
};

// Sole owner of one object (deleted with it, where the type is complete): a std::unique_ptr
// without <memory>. It takes over what a std::unique_ptr held.
template <class T>
class Owned {
 public:
  Owned() = default;
  Owned(decltype(nullptr)) {}
  explicit Owned(T* p) : p_(p) {}
  template <class P>
    requires(!std::is_same_v<std::remove_cvref_t<P>, Owned> && requires(P q) { q.release(); })
  Owned(P&& from) : p_(from.release()) {}  // NOLINT: takes over a unique_ptr
  Owned(Owned&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  template <class P>
    requires(!std::is_same_v<std::remove_cvref_t<P>, Owned> && requires(P q) { q.release(); })
  Owned& operator=(P&& from) {
    reset(from.release());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }
  void reset(T* p = nullptr) {
    T* old = p_;
    p_ = p;
    delete old;
  }
  T* release() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// At most one value, held on the heap: a value whose type the header only names.
template <class T>
class Boxed {
 public:
  Boxed() = default;
  Boxed(const Boxed& o) : p_(o.p_ ? new T(*o.p_) : nullptr) {}
  Boxed& operator=(const Boxed& o) {
    if (this != &o) *this = o.p_ ? Boxed(*o.p_) : Boxed();
    return *this;
  }
  Boxed(Boxed&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Boxed& operator=(Boxed&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  explicit Boxed(const T& v) : p_(new T(v)) {}
  Boxed& operator=(const T& v) { return *this = Boxed(v); }
  ~Boxed() { reset(); }
  void reset() {
    delete p_;
    p_ = nullptr;
  }
  explicit operator bool() const { return p_ != nullptr; }
  bool has_value() const { return p_ != nullptr; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }

 private:
  T* p_ = nullptr;
};

struct ColliderDesc {
  enum class Shape { Box, Sphere } shape = Shape::Box;
  glm::vec3 center{0.f};
  glm::vec3 size{1.f};  // box: full size; sphere: size.x is the radius
  bool trigger = false;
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
  void restart_with(Callback<Routine()> again);
  // The usual case: make()'s routine now, and a fresh one after every switch-off.
  RoutineId start_restarting(Callback<Routine()> make);
  RoutineId invoke_repeating(Callback<void()> fn, double first_delay, double period);
  RoutineId invoke(Callback<void()> fn, double delay) { return invoke_repeating(std::move(fn), delay, 0); }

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
  Callback<Routine()> restart_;
  std::vector<uint32_t> routine_slots_;

  void on_enable_and_restart();
};

class GameObject {
 public:
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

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
  Boxed<VisualDesc> visual;  // what it looks like (visual.hpp); empty: nothing drawn
  // Swaps its visual's named material (a recolour the view shows); nothing without a visual.
  void set_material(const std::string& material);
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
  glm::mat4 world_matrix() const;  // glm/mat4x4.hpp where it is used
  glm::vec3 world_position() const;
  Quat world_rotation() const;
  glm::vec3 world_scale() const;
  void set_world_position(glm::vec3 p);
  void set_world_rotation(Quat q);
  glm::vec3 forward() const;  // +z of the object in world space
  void look_at(glm::vec3 target, glm::vec3 up = {0, 1, 0});
  void translate(glm::vec3 delta) { set_world_position(world_position() + delta); }
  void rotate_degrees(glm::vec3 euler);  // about the object's own axes, z-x-y

  // Components.
  template <class T>
  T* get() const {
    for (auto& c : components_)
      if (!c->removed_ && &c->type() == &type_of<T>()) return static_cast<T*>(c);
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
  const std::vector<Component*>& components() const { return components_.items(); }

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
  OwningList<Component> components_;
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
  const std::vector<GameObject*>& objects() const { return objects_.items(); }
  size_t live_object_count() const;
  // Copies a template (or any object) and its children at a world position and
  // rotation. The copy is active; references inside the copied subtree point
  // to the copies.
  GameObject* instantiate(const GameObject& original, glm::vec3 position, Quat rotation,
                          GameObject* parent = nullptr);
  void destroy(GameObject* o, double delay = 0);  // at the end of the frame (or after delay)

  // Time, randomness, routines.
  const FrameTime& time() const { return time_; }
  Random& random() { return random_; }
  Scheduler& scheduler() { return scheduler_; }

  // Scene loading by name, applied at the end of the frame.
  void request_load(std::string scene) {
    requested_load_ = std::move(scene);
    load_requested_ = true;
  }
  // The scene to load; null when none was asked for.
  const std::string* requested_load() const { return load_requested_ ? &requested_load_ : nullptr; }
  void clear_requested_load() {
    requested_load_.clear();
    load_requested_ = false;
  }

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

  // Takes a std::unique_ptr to a system (any owning pointer with release()).
  template <class Owned>
  void add_system(Owned s) {
    systems_.push_back(s.release());
  }
  const std::vector<WorldSystem*>& systems() const { return systems_.items(); }
  template <class T>
  T* system() const {
    for (auto* s : systems_)
      if (auto* t = dynamic_cast<T*>(s)) return t;
    return nullptr;
  }

  // Named materials of the scene (mesh renderers swap them at run time) and its surroundings;
  // visual.hpp gives their types.
  MaterialTable& materials() { return *materials_; }
  const MaterialTable& materials() const { return *materials_; }
  Environment& environment() { return *environment_; }
  const Environment& environment() const { return *environment_; }

  // Changes whenever an object's activity, a component's presence or enabled
  // state changes; lets lookups such as the main camera cache their answer.
  uint64_t structure_epoch() const { return epoch_; }
  void touch_structure() { epoch_ = ++last_epoch_; }  // unique across worlds
  // Tells one loaded world from the next, even at the same address.
  uint64_t serial() const { return serial_; }

  // Step 2 hook: the input layer runs widget presses and pointer state here.
  Callback<void(World&)> input_step;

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
  OwningList<GameObject> objects_;
  struct IdTable;
  IdTable* by_id_;  // id -> live object (scene.cpp)
  MaterialTable* materials_;
  Environment* environment_;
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
  OwningList<WorldSystem> systems_;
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
  std::string requested_load_;
  bool load_requested_ = false;
};

}  // namespace ob
