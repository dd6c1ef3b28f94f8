#pragma once
// The scene check: what the game's components expect of the wiring a level
// designer sets up. Loading already proves that every reference resolves;
// this proves that what is referenced makes sense, so that a later edit that
// breaks a level fails with a message naming the object.
#include "platform/engine_setup.hpp"

#include <string>
#include <vector>

namespace ob {

struct SceneProblem {
  std::string scene;
  std::string object;
  std::string message;
  std::string text() const { return scene + ": object \"" + object + "\": " + message; }
};

// Problems of one running scene (checked as loaded, before its first frame).
std::vector<SceneProblem> check_world(const World& world);

// Loads every named scene into `engine` and checks each, plus the rules that
// span levels (shop indices unique across levels). A scene that fails to load
// is a problem too.
std::vector<SceneProblem> check_scenes(Engine& engine, const std::vector<std::string>& scenes);

// The scenes the game ships with, in the order the game reaches them.
const std::vector<std::string>& game_scenes();

// The field names the check reads by name on any component (the pictures a scene names), beside
// every field whose name starts with "cursor". Its tests hold them to the type registry.
const std::vector<std::string>& picture_field_names();

}  // namespace ob
