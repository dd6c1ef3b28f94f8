#pragma once
// Models: glTF 2.0 binary files (.glb) under assets/models/, read into plain
// geometry (no GPU state), so that headless runs and the scene check can load
// and inspect them too. A model is a tree of named parts; the animation rig's
// clips move parts by name.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ob {

struct ModelVertex {
  glm::vec3 position;
  glm::vec3 normal;
  // Base colour (vertex colour times the material's factor); `glow` is the
  // material's emission in [0, 1], drawn unlit, plus 2 where the part takes
  // the scene material's colour instead (a "Tint" material).
  glm::vec3 color;
  float glow = 0;
};

// How a part moves by itself, as its model file says (its node's extras hold
// {"rig": {"role", "axis", "amount", "speed", "phase"}}), so that the view
// moves parts by what they are marked as and never by their names. Axes are
// in the model's space as loaded (the file's, mirrored like everything).
struct PartRig {
  enum class Role { None, Swing, Spin, Bob, Pulse };
  Role role = Role::None;
  // Swing, spin: the turning axis in the part's own space (unit length).
  // Bob: the direction in its parent's space (unit length). Pulse: 1 on each
  // axis the part scales along, 0 on the others.
  glm::vec3 axis{0.f};
  float amount = 0;  // swing: radians at full stride; bob: metres; pulse: share of its size
  float speed = 0;   // spin: radians a second; bob, pulse: radians of the cycle a second
  float phase = 0;   // radians, added to the stride or the cycle
  bool operator==(const PartRig&) const = default;
};

struct ModelPart {
  std::string name;
  PartRig rig;
  int parent = -1;  // index into Model::parts, parents before children
  glm::vec3 translation{0.f};
  glm::quat rotation{1, 0, 0, 0};
  glm::vec3 scale{1.f};
  std::vector<ModelVertex> vertices;  // in the part's own space
  std::vector<uint32_t> indices;      // triangles
  glm::mat4 local() const;
};

struct Model {
  std::string name;
  std::vector<ModelPart> parts;
  glm::vec3 lo{0.f}, hi{0.f};  // bounds of every vertex at rest, model space
  size_t triangle_count() const;
  int find_part(const std::string& part) const;  // -1 when there is none
  // Each part's model-space transform given each part's local transform.
  std::vector<glm::mat4> globals(const std::vector<glm::mat4>& locals) const;
};

// Reads a .glb file. Null with `error` set (naming the file) when the file is
// missing, not glTF, or holds nothing drawable.
std::shared_ptr<const Model> load_model_file(const std::filesystem::path& file, std::string* error);

// Models by name ("miner" is <dir>/miner.glb), read once and shared.
class ModelLibrary {
 public:
  static ModelLibrary& shared();
  void set_dir(const std::filesystem::path& dir);
  std::filesystem::path dir() const;
  std::filesystem::path file_of(const std::string& name) const;
  bool exists(const std::string& name) const;
  std::shared_ptr<const Model> get(const std::string& name, std::string* error);

 private:
  mutable std::mutex mutex_;
  std::filesystem::path dir_;
  std::map<std::filesystem::path, std::shared_ptr<const Model>> cache_;
};

// Model names are plain names, never paths.
bool valid_model_name(const std::string& name);

}  // namespace ob
