#pragma once
// Collision in a scene: every collider of an active object is a proxy of the
// collision world. Step 3 of the frame updates them from the transforms,
// delivers trigger enter and leave to the components of both objects, and
// runs pointer enter/leave/down/up/click for the collider under the pointer.
// Triggers are zones: ray casts and the pointer see solid colliders only.
#include "platform/physics.hpp"
#include "platform/scene.hpp"
#include "platform/scene_ray.hpp"

#include <unordered_map>

namespace ob {

class PhysicsSystem final : public WorldSystem {
 public:
  PhysicsSystem() = default;

  void physics_step(World& w) override;
  void object_activity(GameObject& o, bool active) override;
  void object_destroyed(GameObject& o) override;

  // Nearest solid collider along the ray within max_distance.
  std::optional<SceneRayHit> raycast(glm::vec3 origin, glm::vec3 dir, float max_distance) const;
  // The same from the main camera through a screen point.
  std::optional<SceneRayHit> raycast_screen(const World& w, glm::vec2 screen, float max_distance) const;
  // The object whose collider is under the pointer (last physics step).
  GameObject* hovered() const;

  CollisionWorld& collisions() { return collisions_; }

 private:
  // The local transform of one object on the way from a collider's object to
  // its root, as the proxy's shape was last worked out from.
  struct Pose {
    const GameObject* object;
    Transform local;
  };
  struct Owner {
    GameObject* object = nullptr;
    uint32_t collider = 0;
    ProxyId proxy = kNoProxy;
    ColliderDesc desc;        // as last pushed to the proxy
    std::vector<Pose> chain;  // the object, then its parents
  };
  WorldShape shape_of(const GameObject& o, const ColliderDesc& c) const;
  // Pushes the collider's shape to its proxy and remembers what it came from.
  void follow(Owner& owner);
  // Whether nothing the shape depends on changed since follow().
  static bool unmoved(const Owner& owner);
  void dispatch_trigger(GameObject& zone, GameObject& other, bool began);
  void dispatch_pointer(GameObject& o, PointerEvent::Kind kind);

  CollisionWorld collisions_;
  PointerTracker pointer_;
  std::vector<Owner> owners_;  // index = proxy user value
  std::vector<uint32_t> free_owners_;
  std::unordered_map<const GameObject*, std::vector<uint32_t>> by_object_;
  std::vector<PointerEvent> pointer_events_;
  std::optional<ProxyId> hovered_;
};

PhysicsSystem* physics(World& w);
const PhysicsSystem* physics(const World& w);

}  // namespace ob
