/*
 * Runs a scene: a tree of objects carrying components, stepped frame by frame by a world. Changes
 * to an object's active flag or parent end in refresh_active(), which compares stored with
 * recomputed state and fires awake, enable and disable callbacks only where they differ. Enabled
 * components then queue for the start pass, which calls start() and enters them into the update
 * lists. Destroying is queued and carried out at the end of a frame, where the lists are also
 * purged of removed components. World poses are computed from the parent chain on each request, so
 * a change to a transform needs no notification.
 */
#include "platform/scene.hpp"

#include "platform/engine_setup.hpp"
#include "platform/reflect_json.hpp"
#include "platform/visual.hpp"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>
#include <array>
#include <unordered_map>

namespace ob {

glm::vec3 operator*(const Quat& q, const glm::vec3& v) { return glm::quat(q) * v; }
// The right operand applies first: (a * b) * v equals a * (b * v).
Quat operator*(const Quat& a, const Quat& b) { return glm::quat(a) * glm::quat(b); }

Quat euler_degrees(glm::vec3 d) {
  const glm::vec3 r = glm::radians(d);
  // Applied z first, then x, then y: q = qy * qx * qz.
  return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

// Gives angles that euler_degrees() turns back into the same rotation, though not always the
// numbers it was first built from.
glm::vec3 to_euler_degrees(const Quat& q) {
  float x, y, z;
  // The outputs come in y, x, z order, matching the order in which euler_degrees() multiplies.
  glm::extractEulerAngleYXZ(glm::mat4_cast(glm::quat(q)), y, x, z);
  glm::vec3 d = glm::degrees(glm::vec3(x, y, z));
  // Negative angles move up one turn: -90 is returned as 270, while 0 stays 0.
  for (int i = 0; i < 3; ++i)
    if (d[i] < 0) d[i] += 360.f;
  return d;
}

// ---- Component ------------------------------------------------------------------

World& Component::world() const { return object_->world(); }
const FrameTime& Component::time() const { return object_->world().time(); }

bool Component::is_active_and_enabled() const {
  return enabled_ && !removed_ && object_->active_in_hierarchy();
}

// On an inactive object only the flag changes, and activate_components() acts on it later. Unlike
// deactivating the object, switching a component off here does not call stop_all() on its
// routines.
void Component::set_enabled(bool on) {
  if (on == enabled_ || removed_) return;
  enabled_ = on;
  object_->world().touch_structure();
  if (!object_->active_in_hierarchy()) return;
  if (on) {
    // Set before the callback, so that an on_enable() that switches the component off again still
    // gets its matching on_disable().
    enable_called_ = true;
    on_enable_and_restart();
    // start() runs once in a component's life, and pending_start_ keeps it from being queued twice
    // when it is toggled before the start pass.
    if (!started_ && !pending_start_) {
      pending_start_ = true;
      world().pending_start_.push_back(this);
    }
  } else if (enable_called_) {
    enable_called_ = false;
    on_disable();
  }
}

RoutineId Component::start_routine(Routine r) { return world().scheduler().start(this, std::move(r)); }
void Component::stop_routine(RoutineId id) { world().scheduler().stop(id); }

void Component::restart_with(Callback<Routine()> again) { restart_ = std::move(again); }

// Keeps the factory as well as running it, so on_enable_and_restart() can make a fresh routine
// after the object has been off.
RoutineId Component::start_restarting(Callback<Routine()> make) {
  restart_with(std::move(make));
  return start_routine(restart_());
}

// switched_off_ is set only by deactivate_components(), which also stops the routines. It stays
// set while the component is disabled, so a later set_enabled(true) still brings the routine back.
void Component::on_enable_and_restart() {
  on_enable();
  if (!switched_off_) return;
  switched_off_ = false;
  // Checked after on_enable(), which may have removed the component. One that has not started yet
  // has nothing to resume.
  if (started_ && restart_ && !removed_) start_routine(restart_());
}
RoutineId Component::invoke_repeating(Callback<void()> fn, double first_delay, double period) {
  return world().scheduler().invoke(this, std::move(fn), first_delay, period);
}

// ---- GameObject -------------------------------------------------------------------

GameObject::~GameObject() = default;

void GameObject::set_material(const std::string& material) {
  if (visual) visual->material = material;
}

// Below an inactive parent this only records the wish; the callbacks run once the parent becomes
// active.
void GameObject::set_active(bool on) {
  if (destroyed_ || template_ || active_self_ == on) return;
  active_self_ = on;
  refresh_active();
}

// Recomputes active-in-hierarchy for this subtree and runs the callbacks of
// every object whose state changed, parents before children (depth first, in
// child order). A loop, not recursion: a chain of parents may be deep.
void GameObject::refresh_active() {
  std::vector<GameObject*> pending{this};
  while (!pending.empty()) {
    // The back of the list is taken first and children are pushed in reverse, so with children A
    // and B, A's whole subtree is handled before B.
    GameObject* o = pending.back();
    pending.pop_back();
    // Only the parent's stored state is read, so it must be up to date before its children are
    // visited. Until begin() sets begun_, every object counts as inactive and loading a scene
    // fires no callbacks.
    const bool now = o->active_self_ && !o->template_ && !o->destroyed_ &&
                     (!o->parent_ || o->parent_->active_in_hierarchy_) && world_->begun_;
    // An unchanged object ends the walk here, since nothing its children inherit from it has
    // changed.
    if (now == o->active_in_hierarchy_) continue;
    o->active_in_hierarchy_ = now;
    // Each component carries a copy of the flag, which run_pass() tests without loading the
    // object.
    for (auto& c : o->components_) c->object_active_ = now;
    world_->touch_structure();
    if (now) {
      o->activate_components();
      for (auto& sys : world_->systems_) sys->object_activity(*o, true);
    } else {
      o->deactivate_components();
      for (auto& sys : world_->systems_) sys->object_activity(*o, false);
    }
    // Children may be activated or deactivated by the callbacks above; take them as they are now.
    pending.insert(pending.end(), o->children_.rbegin(), o->children_.rend());
  }
}

// Two passes, so that every component present has had awake() before on_enable() runs on the
// first. Both loop by index because callbacks may add components.
void GameObject::activate_components() {
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i];
    if (c->removed_ || c->awoken_) continue;
    c->awoken_ = true;
    c->awake();
    if (!active_in_hierarchy_) return;  // awake deactivated us
  }
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i];
    // A component added by one of these callbacks was already enabled in add(); enable_called_
    // prevents a second on_enable().
    if (c->removed_ || !c->enabled_ || c->enable_called_) continue;
    c->enable_called_ = true;
    c->on_enable_and_restart();
    if (!c->started_ && !c->pending_start_) {
      c->pending_start_ = true;
      world_->pending_start_.push_back(c);
    }
    if (!active_in_hierarchy_) return;
  }
}

void GameObject::deactivate_components() {
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i];
    world_->scheduler_.stop_all(c);
    // Remembered even for disabled components, whose routines were stopped as well.
    c->switched_off_ = true;
    if (c->enable_called_) {
      // Cleared first, so that a remove() from inside on_disable() does not call it a second time.
      c->enable_called_ = false;
      c->on_disable();
    }
  }
}

// A null parent makes the object a root. With keep_world the world position and rotation are kept
// but not the scale; without it the local transform stays and the object moves with its new
// parent.
void GameObject::set_parent(GameObject* parent, bool keep_world) {
  if (parent == parent_ || parent == this) return;
  for (GameObject* p = parent; p; p = p->parent_)
    if (p == this) return;  // no cycles
  // Must be read before relinking, because both results depend on parent_.
  const glm::vec3 wp = world_position();
  const Quat wr = world_rotation();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  // Solved against the new parent: an object at world x = 12 moved under an unrotated, unscaled
  // parent at x = 10 gets local x = 2.
  if (keep_world) {
    set_world_position(wp);
    set_world_rotation(wr);
  }
  refresh_active();
}

namespace {

// Applied to a point from right to left: scale, then rotation, then translation.
glm::mat4 local_matrix(const Transform& t) {
  return glm::translate(glm::mat4(1.f), t.position) * glm::mat4_cast(glm::quat(t.rotation)) * glm::scale(glm::mat4(1.f), t.scale);
}

// Combines `local` of every object from the root down to `o`, in that order (as a recursion
// through the parents would, without its depth).
template <class T, class Local, class Combine>
T from_root(const GameObject* o, Local local, Combine combine) {
  // Chains of up to 32 objects fit in this array and need no heap allocation; deeper ones spill
  // into the vector.
  std::array<const GameObject*, 32> near{};
  std::vector<const GameObject*> far;
  size_t depth = 0;
  for (const GameObject* p = o; p; p = p->parent()) {
    if (depth < near.size()) {
      near[depth] = p;
    } else {
      far.push_back(p);
    }
    ++depth;
  }
  // Index 0 is the object itself and depth - 1 the root; index 32 is far[0]. The object must not
  // be null, so depth is at least 1.
  auto at = [&](size_t i) { return i < near.size() ? near[i] : far[i - near.size()]; };
  T result = local(*at(depth - 1));
  // Counts down without passing below zero: for depth 3 the result starts with index 2, then takes
  // in 1 and 0. For a root the loop does not run.
  for (size_t i = depth - 1; i-- > 0;) result = combine(result, local(*at(i)));
  return result;
}

}  // namespace

glm::mat4 GameObject::world_matrix() const {
  return from_root<glm::mat4>(
      this, [](const GameObject& g) { return local_matrix(g.transform); },
      [](const glm::mat4& a, const glm::mat4& b) { return a * b; });
}

// An object's own rotation and scale do not move its origin, so the parent's matrix is enough.
glm::vec3 GameObject::world_position() const {
  return parent_ ? glm::vec3(parent_->world_matrix() * glm::vec4(transform.position, 1.f)) : transform.position;
}

Quat GameObject::world_rotation() const {
  return from_root<glm::quat>(
      this, [](const GameObject& g) { return glm::quat(g.transform.rotation); },
      [](const glm::quat& a, const glm::quat& b) { return a * b; });
}

// A plain product per axis; rotations between the levels do not enter into it.
glm::vec3 GameObject::world_scale() const {
  return from_root<glm::vec3>(
      this, [](const GameObject& g) { return g.transform.scale; },
      [](const glm::vec3& a, const glm::vec3& b) { return a * b; });
}

// The inverse of world_position(). It needs an invertible parent matrix, so no ancestor may have a
// scale of zero on an axis.
void GameObject::set_world_position(glm::vec3 p) {
  transform.position = parent_ ? glm::vec3(glm::inverse(parent_->world_matrix()) * glm::vec4(p, 1.f)) : p;
}

// World rotation is parent * local, hence local is inverse(parent) * world.
void GameObject::set_world_rotation(Quat q) {
  transform.rotation = parent_ ? glm::inverse(glm::quat(parent_->world_rotation())) * glm::quat(q) : glm::quat(q);
}

glm::vec3 GameObject::forward() const { return glm::quat(world_rotation()) * glm::vec3(0, 0, 1); }

void GameObject::look_at(glm::vec3 target, glm::vec3 up) {
  const glm::vec3 dir = target - world_position();
  // A squared length, so a target closer than 1e-6 leaves the rotation alone instead of
  // normalising a zero vector.
  if (glm::dot(dir, dir) < 1e-12f) return;
  glm::vec3 f = glm::normalize(dir);
  glm::vec3 u = up;
  // With up nearly parallel to the view direction (within about 0.8 degrees) no sideways axis can
  // be derived, as when looking straight up with up = y. The z axis stands in.
  if (std::abs(glm::dot(f, glm::normalize(u))) > 0.9999f) u = glm::vec3(0, 0, 1);
  // quatLookAtLH looks down +z, which is the scene's forward.
  set_world_rotation(glm::quatLookAtLH(f, u));
}

// Multiplied on the right, so the turn is about the object's own axes.
void GameObject::rotate_degrees(glm::vec3 euler) {
  transform.rotation = glm::quat(transform.rotation) * glm::quat(euler_degrees(euler));
}

// On an active object awake() and on_enable() run before this returns, while start() waits for the
// start pass. On an inactive one all three wait for activation.
Component* GameObject::add(const TypeInfo& type) {
  Component* raw = type.create();
  // The owner and the registration come before awake(), which may already use world().
  raw->object_ = this;
  components_.push_back(raw);
  world_->register_component(raw);
  if (active_in_hierarchy_) {
    raw->awoken_ = true;
    raw->awake();
    // awake() may have deactivated the object or disabled or removed the component, so all three
    // are checked again.
    if (active_in_hierarchy_ && raw->enabled_ && !raw->removed_) {
      raw->enable_called_ = true;
      raw->on_enable();
      raw->pending_start_ = true;
      world_->pending_start_.push_back(raw);
    }
  }
  return raw;
}

// Compares table addresses, as each type has a single static TypeInfo. Only the exact type
// matches: asking for a base class does not find a derived one.
Component* GameObject::get(const TypeInfo& type) const {
  for (auto& c : components_)
    if (!c->removed_ && &c->type() == &type) return c;
  return nullptr;
}

Component* GameObject::get(std::string_view type_name) const {
  for (auto& c : components_)
    if (!c->removed_ && c->type().name == type_name) return c;
  return nullptr;
}

void GameObject::remove(Component* c) {
  if (!c || c->removed_ || &c->object() != this) return;
  world_->scheduler_.stop_all(c);
  if (c->enable_called_) {
    c->enable_called_ = false;
    c->on_disable();
  }
  c->removed_ = true;
  world_->touch_structure();
  // The component stays in components_, marked by removed_, so loops running over that list keep
  // their indices. This entry only tells run_deferred() that the world's lists need purging.
  world_->pending_removal_.push_back(c);
}

// Returns how many components ran the operation. Those whose operation takes an argument are
// passed over; inactive objects and disabled components are not.
int GameObject::send_message(std::string_view operation) {
  int ran = 0;
  // Index loop: an operation may add components to this object.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i];
    if (c->removed_) continue;
    const OpInfo* op = c->type().op(operation);
    if (!op || op->arity != 0) continue;
    op->call(*c, nullptr);
    ++ran;
  }
  return ran;
}

// ---- World ------------------------------------------------------------------------------

struct World::IdTable : std::unordered_map<std::string, GameObject*> {};

World::World(Engine* engine, std::string scene_name, uint64_t seed)
    : engine_(engine), scene_name_(std::move(scene_name)), by_id_(new IdTable()), materials_(new MaterialTable()),
      environment_(new Environment()), random_(seed) {}

World::~World() {
  // Routines hold references into components: end them first.
  for (auto* c : components_) scheduler_.stop_all(c);
  systems_.clear();
  delete environment_;
  delete materials_;
  delete by_id_;
}

// This and store() need an engine, whereas frame() also runs with a null engine_.
ProcessState& World::process() { return engine_->process(); }
SaveStore& World::store() { return engine_->store(); }

GameObject* World::create(std::string id, std::string name, GameObject* parent, bool active) {
  auto* raw = new GameObject();
  raw->world_ = this;
  // Rises with each creation, which lets the destroy queue use it as creation order.
  raw->uid_ = next_uid_++;
  raw->id = std::move(id);
  raw->name = std::move(name);
  raw->active_self_ = active;
  by_id_->try_emplace(raw->id, raw);  // the first of a (refused) duplicate keeps the id
  objects_.push_back(raw);
  if (parent) {
    raw->parent_ = parent;
    parent->children_.push_back(raw);
  }
  // The object has no components yet, so this settles its state and informs the systems;
  // components added afterwards awake at once if it is active.
  raw->refresh_active();
  return raw;
}

// Finds inactive objects and templates too. Destroyed ones have been taken out of the table by
// destroy_now().
GameObject* World::find_id(std::string_view id) const {
  auto it = by_id_->find(std::string(id));
  return it == by_id_->end() ? nullptr : it->second;
}

// Scans in creation order and returns the first match, inactive objects included.
GameObject* World::find_name(std::string_view name) const {
  for (auto& o : objects_)
    if (!o->destroyed_ && !o->template_ && o->name == name) return o;
  return nullptr;
}

std::vector<GameObject*> World::find_all_tag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (auto& o : objects_)
    if (!o->destroyed_ && o->active_in_hierarchy_ && o->tag == tag) out.push_back(o);
  return out;
}

// Destroyed objects remain in objects_, so its size would count too many.
size_t World::live_object_count() const {
  size_t n = 0;
  for (auto& o : objects_) n += !o->destroyed_;
  return n;
}

void World::register_component(Component* c) {
  touch_structure();
  c->order_ = ++next_order_;
  // Copied here because refresh_active() writes the flag only when the object's state changes.
  c->object_active_ = c->object_->active_in_hierarchy_;
  components_.push_back(c);
  // Movers join at registration, not at start like the update passes.
  if (c->is_mover_) movers_.push_back(c);
}

// At its start a component joins the passes of the hooks its class has, at
// its place in creation order (a component may start long after later ones).
void World::join_update_passes(Component* c) {
  const auto join = [c](std::vector<Component*>& pass) {
    if (pass.empty() || pass.back()->order_ < c->order_) {
      pass.push_back(c);
      return;
    }
    // With orders 3, 7 and 9 in the list, a component of order 5 goes in before 7. Inserting may
    // reallocate the list, so this must not happen while run_pass() walks it.
    const auto at = std::upper_bound(pass.begin(), pass.end(), c->order_,
                                     [](uint64_t order, const Component* x) { return order < x->order_; });
    pass.insert(at, c);
  };
  const TypeInfo& t = c->type();
  if (t.updates) join(updaters_);
  if (t.late_updates) join(late_updaters_);
}

// Copies the subtree, redirects its references, attaches and places it, and activates it last, so
// awake() sees the finished result. The template mark is not copied, which lets a template's
// copies become active.
GameObject* World::instantiate(const GameObject& original, glm::vec3 position, Quat rotation,
                               GameObject* parent) {
  std::unordered_map<const GameObject*, GameObject*> copies;
  // One number for the whole call: on the third call "enemy" becomes "enemy#3" and its child "gun"
  // becomes "gun#3".
  const uint64_t n = ++copies_;
  // Copy the subtree inactive first, so that references can be remapped
  // before any awake() runs.
  std::function<GameObject*(const GameObject&, GameObject*)> copy = [&](const GameObject& src,
                                                                        GameObject* into) {
    GameObject* o = create(src.id + "#" + std::to_string(n), src.name, into, false);
    o->tag = src.tag;
    o->transform = src.transform;
    o->colliders = src.colliders;
    o->visual = src.visual;
    o->nav = src.nav;
    o->active_self_ = src.active_self_;
    copies[&src] = o;
    for (auto& c : src.components_) {
      if (c->removed_) continue;
      Component* raw = c->type().clone(*c);
      raw->object_ = o;
      // The clone takes over the source's life-cycle flags; without this reset a copy of a started
      // component would never awake or start. Its enabled state is kept.
      raw->awoken_ = raw->enable_called_ = raw->started_ = raw->pending_start_ = false;
      o->components_.push_back(raw);
      register_component(raw);
    }
    for (auto* child : src.children_) copy(*child, o);
    return o;
  };
  GameObject* root = copy(original, nullptr);
  // The root is switched on even if the original was off; descendants keep their own flags.
  root->active_self_ = true;
  const auto to_copy = [&](GameObject* target) -> GameObject* {
    // A reference to something outside the copied subtree keeps its target.
    auto it = copies.find(target);
    return it == copies.end() ? target : it->second;
  };
  const RefRemap remap = to_copy;
  for (auto& [src, dst] : copies)
    for (auto& c : dst->components_)
      for (const auto& f : c->type().fields)
        if (f.remaps()) f.remap(*c, remap);
  if (parent) {
    root->parent_ = parent;
    parent->children_.push_back(root);
  }
  // Position and rotation are in world space, so the parent must be linked before they are
  // converted.
  root->set_world_position(position);
  root->set_world_rotation(rotation);
  root->refresh_active();
  return root;
}

// Never destroys on the spot: the object lives on until run_deferred(). A zero or negative delay
// queues it for the next such step.
void World::destroy(GameObject* o, double delay) {
  if (!o || o->destroyed_) return;
  if (delay > 0) {
    // The due time is on the scaled clock, so a time scale of 0 also holds back delayed destroys.
    timed_destroys_.push_back({time_.time + delay, o});
    return;
  }
  mark_destroy(o);
}

namespace {
// The standard heap puts the greatest element in front; reversing the comparison brings out the
// lowest uid first.
bool later_uid(const GameObject* a, const GameObject* b) { return a->uid() > b->uid(); }
}  // namespace

void World::mark_destroy(GameObject* o) {
  // Keeps an object from entering the queue twice.
  if (o->destroy_pending_) return;
  o->destroy_pending_ = true;
  destroy_queue_.push_back(o);
  std::push_heap(destroy_queue_.begin(), destroy_queue_.end(), later_uid);
}

void World::destroy_now(GameObject* o) {
  if (o->destroyed_) return;
  // A copy, because each child erases itself from children_ as it is destroyed. Children are
  // finished before their parent.
  const auto kids = o->children_;
  for (auto* k : kids) destroy_now(k);
  // Goes through refresh_active() so that on_disable() runs before on_destroy().
  if (o->active_in_hierarchy_) {
    o->active_self_ = false;
    o->refresh_active();
  }
  for (auto& c : o->components_) {
    scheduler_.stop_all(c);
    if (!c->removed_) c->on_destroy();
    c->removed_ = true;
  }
  components_dirty_ = true;
  // Systems are told while the parent link and the id are still in place.
  for (auto& s : systems_) s->object_destroyed(*o);
  if (o->parent_) std::erase(o->parent_->children_, o);
  o->parent_ = nullptr;
  o->destroyed_ = true;
  // A duplicate that never got the id must not remove the entry of the object that holds it.
  if (auto it = by_id_->find(o->id); it != by_id_->end() && it->second == o) by_id_->erase(it);
  touch_structure();
}

void World::begin() {
  if (begun_) return;
  // Must precede the loop, since refresh_active() keeps everything inactive until this is set.
  begun_ = true;
  // Parents first: the file lists objects in any order.
  for (size_t i = 0; i < objects_.size(); ++i) {
    GameObject* o = objects_[i];
    if (!o->parent_) o->refresh_active();
  }
}

void World::run_start_pass() {
  // A start() may enable more components; they start in this pass too.
  for (size_t i = 0; i < pending_start_.size(); ++i) {
    Component* c = pending_start_[i];
    // Clearing the flag lets the erase after the loop drop the entry.
    if (c->started_ || c->removed_) {
      c->pending_start_ = false;
      continue;
    }
    if (!c->is_active_and_enabled()) continue;  // stays pending until active again
    // Both flags change before start(), so toggling the component inside it cannot queue it again.
    c->pending_start_ = false;
    c->started_ = true;
    join_update_passes(c);
    c->start();
  }
  std::erase_if(pending_start_, [](Component* c) { return !c->pending_start_; });
}

// One update pass. The list changes only in the start pass and the deferred
// work, so it is stable here; a component switched off or removed by an
// earlier one in the same pass is skipped by its flags.
template <void (Component::*Hook)()>
void World::run_pass(const std::vector<Component*>& pass) {
  // Components live apart on the heap: fetch a few ahead so that large scenes
  // do not wait on memory for each one.
  constexpr size_t kAhead = 16;
  // Size and address are read once, which holds only while no hook changes this list.
  const size_t n = pass.size();
  Component* const* list = pass.data();
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(list[i + kAhead]);
    Component* c = list[i];
    if (c->enabled_ && !c->removed_ && c->object_active_) (c->*Hook)();
  }
}

void World::frame(float unscaled_dt) {
  if (!begun_) begin();
  // 1. time
  const float scale = engine_ ? engine_->process().time_scale : 1.f;
  // With a step of 0.02 and a scale of 0.5, game time advances by 0.01 and real time by 0.02.
  time_.unscaled_delta = unscaled_dt;
  time_.delta = unscaled_dt * scale;
  time_.time += time_.delta;
  time_.real_time += unscaled_dt;
  ++time_.frame;
  scheduler_.begin_frame(time_.time, time_.frame);
  if (engine_) engine_->main_queue().drain();
  // 2. input
  if (input_step) input_step(*this);
  // 3. physics
  for (auto& s : systems_) s->physics_step(*this);
  // 4. start
  run_start_pass();
  // 5. update (components added during the pass wait for the next frame)
  run_pass<&Component::update>(updaters_);
  // 6. routines
  scheduler_.run_due();
  // 7. movers
  for (size_t i = 0, n = movers_.size(); i < n; ++i) {
    Component* c = movers_[i];
    if (c->enabled_ && !c->removed_ && c->object_->active_in_hierarchy_) c->move_step(time_.delta);
  }
  // 8. late update
  run_pass<&Component::late_update>(late_updaters_);
  // 9. deferred work
  run_deferred();
}

void World::run_deferred() {
  if (!timed_destroys_.empty()) {
    // The small tolerance absorbs rounding in the summed time: a destroy due at 2.0 still runs
    // when the clock reads 1.99999995.
    for (auto& t : timed_destroys_)
      if (t.at <= time_.time + 1e-7 && !t.object->destroyed_) mark_destroy(t.object);
    std::erase_if(timed_destroys_, [](const TimedDestroy& t) { return t.object->destroy_pending_ || t.object->destroyed_; });
  }
  // In creation order. A destroy asked for by one of these callbacks runs in
  // this pass when its object comes later in that order, else next frame.
  if (!destroy_queue_.empty()) {
    std::vector<GameObject*> next_frame;
    // The uid being destroyed. With 4 and 9 queued, if destroying 4 asks for 6 and 2, then 6 runs
    // before 9 and 2 waits for the next frame.
    uint32_t reached = 0;
    while (!destroy_queue_.empty()) {
      std::pop_heap(destroy_queue_.begin(), destroy_queue_.end(), later_uid);
      GameObject* o = destroy_queue_.back();
      destroy_queue_.pop_back();
      // It may have gone already as the child of an object destroyed earlier in this pass.
      if (o->destroyed_) continue;
      if (o->uid_ < reached) {
        next_frame.push_back(o);
        continue;
      }
      reached = o->uid_;
      destroy_now(o);
    }
    destroy_queue_ = std::move(next_frame);
    std::make_heap(destroy_queue_.begin(), destroy_queue_.end(), later_uid);
  }
  if (!pending_removal_.empty()) {
    components_dirty_ = true;
    pending_removal_.clear();
  }
  // Comes after the destroys, which set this flag too; frames that removed nothing skip the five
  // scans.
  if (components_dirty_) {
    components_dirty_ = false;
    std::erase_if(components_, [](Component* c) { return c->removed_; });
    std::erase_if(updaters_, [](Component* c) { return c->removed_; });
    std::erase_if(late_updaters_, [](Component* c) { return c->removed_; });
    std::erase_if(movers_, [](Component* c) { return c->removed_; });
    std::erase_if(pending_start_, [](Component* c) { return c->removed_; });
    // Removed components stay allocated on their object so that stale
    // references held by game code never dangle; they no longer run.
  }
}

}  // namespace ob
