#pragma once
// A scene's navigation mesh: built when the scene starts from the objects marked
// walkable, carved by the objects marked obstacle while they are active. The agent
// component (nav_scene.hpp) walks it; the engine, tools and tests reach the mesh here.
#include "platform/nav_scene.hpp"
#include "platform/navigation.hpp"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ob {

// What a scene's mesh is built from when it starts: the active walkable ground,
// the active obstacles with the objects they come from (same order), and the
// build settings of every scene.
struct NavSceneInput {
  std::vector<NavBox> ground;
  std::vector<NavBox> obstacles;
  std::vector<const GameObject*> obstacle_objects;
  NavBuildSettings settings;
};
NavSceneInput nav_scene_input(const World& world);

class NavSystem final : public WorldSystem {
 public:
  explicit NavSystem(World& world);
  NavWorld* mesh() { return mesh_.get(); }
  const NavWorld* mesh() const { return mesh_.get(); }
  const std::string& build_error() const { return error_; }

  void object_activity(GameObject& o, bool active) override;
  void object_destroyed(GameObject& o) override;

  // The box an object covers, from its collider (else its visual), in world space.
  static std::optional<NavBox> box_of(const GameObject& o);

 private:
  std::unique_ptr<NavWorld> mesh_;
  std::unordered_map<const GameObject*, NavWorld::ObstacleId> obstacles_;
  std::string error_;
};

NavSystem* nav_system(World& w);

}  // namespace ob
