#pragma once
// Navigation in a scene: the mesh is built when the scene starts from the
// objects marked walkable; objects marked obstacle carve it while active
// (nav_system.hpp); NavAgent components walk it in step 7 of the frame.
#include "platform/nav_agent.hpp"
#include "platform/scene.hpp"

namespace ob {

// The scene's mesh (nav_system.hpp builds and carves it); null when the scene has none.
const NavWorld* nav_mesh(const World& w);
// The rotation about +y that turns an object's +z along `facing` (on xz).
Quat nav_facing_rotation(glm::vec3 facing);

class NavAgent final : public Component {
  OB_COMPONENT(NavAgent)
 public:
  NavAgent() { set_mover(); }
  NavAgent(const NavAgent&) = default;

  float speed = 3.5f;
  float angular_speed = 720;
  float acceleration = 8;
  float stopping_distance = 0;

  // Sends the agent along a path. A destination that cannot be reached
  // completely is walked as far as the mesh allows; `destination()` is then
  // the end of the walkable part. Returns false (nothing changes) when no
  // path exists at all.
  bool set_destination(glm::vec3 target);
  glm::vec3 destination() const;
  bool has_path() const { return state_.has_path; }
  // Puts the agent at a point of the mesh at once; it stands there.
  bool warp(glm::vec3 position);
  // Path from the agent to `target` without moving (the path test of taps).
  PathStatus calculate_path(glm::vec3 target, NavPath& out) const;
  void stop();
  glm::vec3 velocity() const { return state_.velocity; }

  void start() override;
  void move_step(float dt) override;
  static void reflect(Reflector<NavAgent>& r);

 private:
  void sync_from_object();
  void note_walk_end();
  NavAgentState state_;
  glm::vec3 walk_end_{0};
  bool placed_ = false;
  // The stall re-plan is logged once per destination.
  bool stall_logged_ = false;
  glm::vec3 stall_logged_for_{0};
};

}  // namespace ob
