/*
 * Gives the colliders of activated objects proxies in the collision world and turns its results
 * into calls on the objects' components. An Owner ties the two sides together: its index in
 * owners_ is the proxy's user value, so an event or ray hit leads back to its object, while
 * by_object_ leads from an object to its Owners. Activation creates or enables proxies, each step
 * refreshes moved shapes before asking for pairs, and destruction frees the Owner slots for reuse.
 */
#include "platform/physics_scene.hpp"

#include "platform/camera.hpp"
#include "platform/engine_setup.hpp"
#include "platform/input.hpp"

#include <cstring>

namespace ob {

// Size is the full edge lengths of a box, but size.x is the radius of a sphere. A box of size (2,
// 1, 1) under scale (3, 1, 1) gets half extents (3, 0.5, 0.5); a sphere of size.x 0.5 under scale
// (1, 3, 2) gets radius 1.5, as the largest axis wins.
WorldShape PhysicsSystem::shape_of(const GameObject& o, const ColliderDesc& c) const {
  const glm::mat4 m = o.world_matrix();
  const glm::vec3 center = glm::vec3(m * glm::vec4(c.center, 1.f));
  const glm::vec3 scale = glm::abs(o.world_scale());
  if (c.shape == ColliderDesc::Shape::Sphere)
    return WorldShape::sphere(center, c.size.x * std::max({scale.x, scale.y, scale.z}));
  return WorldShape::box(center, glm::abs(c.size) * scale * 0.5f, o.world_rotation());
}

namespace {
bool same(const Transform& a, const Transform& b) {
  // Bitwise: equal inputs give the very same shape, so skipping its update changes nothing.
  return std::memcmp(&a, &b, sizeof(Transform)) == 0;
}
bool same(const ColliderDesc& a, const ColliderDesc& b) {
  return a.shape == b.shape && a.trigger == b.trigger && std::memcmp(&a.center, &b.center, sizeof a.center) == 0 &&
         std::memcmp(&a.size, &b.size, sizeof a.size) == 0;
}
}  // namespace

// The sources are recorded even when update() refuses a non-finite shape: the proxy keeps its last
// good one, and no new attempt follows until a source changes or the object is activated again.
void PhysicsSystem::follow(Owner& owner) {
  const GameObject& o = *owner.object;
  owner.desc = o.colliders[owner.collider];
  owner.chain.clear();
  for (const GameObject* p = &o; p; p = p->parent()) owner.chain.push_back({p, p->transform});
  collisions_.update(owner.proxy, shape_of(o, owner.desc));
}

bool PhysicsSystem::unmoved(const Owner& owner) {
  const GameObject* p = owner.object;
  if (!same(p->colliders[owner.collider], owner.desc)) return false;
  for (const Pose& pose : owner.chain) {
    // If the live chain is now shorter than the recorded one, p is null and fails the first
    // comparison before it is dereferenced.
    if (p != pose.object || !same(p->transform, pose.local)) return false;
    p = p->parent();
  }
  // A parent added above the old root leaves p non-null here.
  return p == nullptr;
}

void PhysicsSystem::object_activity(GameObject& o, bool active) {
  if (o.colliders.empty()) return;
  auto& list = by_object_[&o];
  if (list.empty()) {
    // An empty list means no proxies exist yet, so there is nothing to switch off.
    if (!active) return;
    for (uint32_t i = 0; i < o.colliders.size(); ++i) {
      uint32_t index;
      if (!free_owners_.empty()) {
        index = free_owners_.back();
        free_owners_.pop_back();
      } else {
        index = static_cast<uint32_t>(owners_.size());
        owners_.emplace_back();
      }
      const ProxyId id = collisions_.create(shape_of(o, o.colliders[i]), o.colliders[i].trigger, index);
      // Taken only after emplace_back, which can move the whole vector.
      Owner& owner = owners_[index];
      owner.object = &o;
      owner.collider = i;
      owner.proxy = id;
      follow(owner);  // the same shape again; records what it came from
      list.push_back(index);
    }
    return;
  }
  for (uint32_t index : list) {
    Owner& owner = owners_[index];
    // physics_step skips inactive objects, so the shape may be out of date; it is refreshed before
    // the proxy can form pairs again.
    if (active) follow(owner);
    collisions_.set_enabled(owner.proxy, active);
    if (!active) pointer_.forget(owner.proxy);
  }
}

void PhysicsSystem::object_destroyed(GameObject& o) {
  auto it = by_object_.find(&o);
  if (it == by_object_.end()) return;
  for (uint32_t index : it->second) {
    pointer_.forget(owners_[index].proxy);
    collisions_.destroy(owners_[index].proxy);
    // The null object makes physics_step pass over this slot until it is reused.
    owners_[index].object = nullptr;
    owners_[index].proxy = kNoProxy;
    owners_[index].chain.clear();
    free_owners_.push_back(index);
  }
  by_object_.erase(it);
}

void PhysicsSystem::dispatch_trigger(GameObject& zone, GameObject& other, bool began) {
  // Like the engines players know, trigger messages also reach disabled
  // components, so a behaviour can switch itself on in response.
  auto& comps = zone.components();
  for (size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i];
    if (c->removed()) continue;
    if (began)
      c->on_trigger_enter(other);
    else
      c->on_trigger_exit(other);
  }
}

void PhysicsSystem::dispatch_pointer(GameObject& o, PointerEvent::Kind kind) {
  auto& comps = o.components();
  for (size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i];
    if (c->removed() || !c->enabled()) continue;
    switch (kind) {
      case PointerEvent::Kind::Enter: c->on_pointer_enter(); break;
      case PointerEvent::Kind::Exit: c->on_pointer_exit(); break;
      case PointerEvent::Kind::Down: c->on_pointer_down(); break;
      case PointerEvent::Kind::Up: c->on_pointer_up(); break;
      case PointerEvent::Kind::Click: c->on_pointer_click(); break;
    }
  }
}

void PhysicsSystem::physics_step(World& w) {
  // Follow the transforms of everything that can collide; what stands still
  // (most of a level) keeps its shape and its place in the grid.
  for (Owner& owner : owners_) {
    if (!owner.object || !owner.object->active_in_hierarchy() || unmoved(owner)) continue;
    follow(owner);
  }
  // Copy: callbacks may create or drop proxies.
  const std::vector<CollisionWorld::PairEvent> events = collisions_.step();
  for (const auto& e : events) {
    const auto zone_user = collisions_.user(e.trigger);
    const auto other_user = collisions_.user(e.other);
    // A callback earlier in this loop may have destroyed a proxy, whose id then has no user value.
    if (!zone_user || !other_user) continue;
    GameObject* zone = owners_[*zone_user].object;
    GameObject* other = owners_[*other_user].object;
    // An object switched off by an earlier callback of this frame has left its pairs.
    if (!zone || !other || !zone->active_in_hierarchy() || !other->active_in_hierarchy()) continue;
    if (zone == other) continue;  // an object's own zone and body
    dispatch_trigger(*zone, *other, e.began);
    // The first delivery may have switched either object off, so both are checked again.
    if (other->active_in_hierarchy() && zone->active_in_hierarchy()) dispatch_trigger(*other, *zone, e.began);
  }

  // The pointer.
  Engine* engine = w.engine();
  if (!engine) return;
  const InputState& in = engine->input();
  std::optional<ProxyId> hovered;
  if (in.pointer_in_world) {
    if (Camera* cam = main_camera(w)) {
      const Ray r = cam->screen_ray(in.pointer);
      if (auto hit = collisions_.raycast(r.origin, r.direction, cam->far_plane)) hovered = hit->proxy;
    }
  }
  // Stored before the dispatch below, so a callback that asks hovered() gets this frame's answer.
  hovered_ = hovered;
  pointer_events_.clear();
  // Called even with nothing hovered, since the tracker must still report Exit, and Up for a press
  // released elsewhere.
  pointer_.frame(hovered, in.fire1_down, in.fire1_up, pointer_events_);
  for (const auto& pe : pointer_events_) {
    const auto user = collisions_.user(pe.proxy);
    if (!user) continue;
    GameObject* o = owners_[*user].object;
    if (o && !o->destroyed()) dispatch_pointer(*o, pe.kind);
  }
}

// Tests the shapes last pushed, so a move made since the last physics step is not seen yet.
std::optional<SceneRayHit> PhysicsSystem::raycast(glm::vec3 origin, glm::vec3 dir, float max_distance) const {
  auto hit = collisions_.raycast(origin, dir, max_distance);
  if (!hit) return std::nullopt;
  const Owner& owner = owners_[hit->user];
  return SceneRayHit{owner.object, hit->point, hit->distance};
}

std::optional<SceneRayHit> PhysicsSystem::raycast_screen(const World& w, glm::vec2 screen, float max_distance) const {
  Camera* cam = main_camera(w);
  if (!cam) return std::nullopt;
  const Ray r = cam->screen_ray(screen);
  return raycast(r.origin, r.direction, max_distance);
}

// A missing system, a missing camera and a ray that hits nothing all give the same default
// SceneRayHit.
SceneRayHit screen_hit(const World& w, Point screen, float max_distance) {
  const PhysicsSystem* p = physics(w);
  if (!p) return {};
  return p->raycast_screen(w, screen, max_distance).value_or(SceneRayHit{});
}

GameObject* PhysicsSystem::hovered() const {
  if (!hovered_) return nullptr;
  const auto user = collisions_.user(*hovered_);
  return user ? owners_[*user].object : nullptr;
}

PhysicsSystem* physics(World& w) { return w.system<PhysicsSystem>(); }
const PhysicsSystem* physics(const World& w) { return w.system<PhysicsSystem>(); }

}  // namespace ob
