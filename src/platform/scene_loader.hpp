#pragma once
// Scene files (JSON). A file lists objects with their transform, collider,
// visual, navigation role and components with field values. References are
// "#id" (an object) or "#id/Type" (a component on it). Everything is checked
// before the first frame: an unknown type or field, a wrong value type, a
// reference that does not resolve or a duplicate id fails the whole load with
// the file, the object and the field in the message.
#include "platform/reflect_json.hpp"
#include "platform/scene.hpp"
#include "platform/visual.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace ob {

// How deep objects may nest below a root object in a scene file; deeper fails the load.
inline constexpr int kMaxNesting = 256;

struct SceneLoadResult {
  std::unique_ptr<World> world;  // null on failure
  std::string error;
};

// Reads a scene from text. `source` names it in messages (usually the path).
SceneLoadResult load_scene_text(Engine* engine, const std::string& text, const std::string& source,
                                const std::string& scene_name, uint64_t seed);
SceneLoadResult load_scene_path(Engine* engine, const std::filesystem::path& file, const std::string& scene_name,
                                uint64_t seed);

// Scene names are plain names, never paths.
bool valid_scene_name(const std::string& name);

// Names of the scenes in a folder ("<name>.json"), sorted.
std::vector<std::string> scene_names(const std::filesystem::path& dir);

// Empty when `dir` holds the scene `name`; else a message that says so, lists
// the scenes there and, for a near miss ("level_1"), asks "did you mean".
std::string missing_scene_message(const std::filesystem::path& dir, const std::string& name);

// The name in `names` closest to `wanted` when it is a plausible typo of it
// (letter case aside, at most two edits and fewer than half the letters); "" if none.
std::string closest_name(const std::vector<std::string>& names, const std::string& wanted);

}  // namespace ob
