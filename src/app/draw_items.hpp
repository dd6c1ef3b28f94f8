#pragma once
// What the 3D view shows, taken from the world every frame: one item per unit
// mesh to draw. Nothing is cached, so a moved object or a swapped material
// shows in the very next frame.
//
// Models: drawn at the object's transform with their own origin (their feet)
// on the object; a visual that gives a size stretches the model so that its
// extent is that size.
//
// Shapes: sizes are full extents (a sphere's size is its diameter) times the
// object's world scale. Boxes, spheres and planes are centred on the object;
// cylinders and capsules stand on it, as characters and buildings are placed
// by their feet.
#include "platform/model.hpp"
#include "platform/scene.hpp"
#include "platform/visual.hpp"

#include <memory>
#include <unordered_map>
#include <vector>

namespace ob {

enum class UnitMesh { Box, Sphere, Cylinder, Plane };

struct DrawItem {
  UnitMesh mesh = UnitMesh::Box;
  glm::mat4 model{1.f};  // unit mesh (or model part) -> world
  glm::vec4 color{1.f};  // a shape's colour; a model's tinted parts and see-through
  const Model* source = nullptr;  // a model's part instead of the unit mesh
  int part = -1;
  const GameObject* object = nullptr;  // null for scenery the app adds
  float glow = 0;  // extra light of its own: effects, the object under the pointer
};

// Walk cycles, read from how far each object moved since the last frame, so
// that whatever moves a character (its agent, a routine, the driver) makes
// its limbs swing. Purely for the look: the game never reads it.
class MotionTracker {
 public:
  struct Gait {
    glm::vec3 last{0.f};
    glm::vec3 velocity{0.f};
    float stride = 0;  // walk phase in radians
    float speed = 0;   // smoothed ground speed, m/s
  };
  void update(const World& w, float dt);
  const Gait* gait(const GameObject* o) const;
  float time() const { return time_; }

 private:
  uint64_t world_ = 0;  // World::serial() of the world watched
  std::unordered_map<const GameObject*, Gait> gaits_;
  float time_ = 0;
};

struct DrawBounds {
  glm::vec3 center{0.f};
  float radius = 0;  // 0: nothing to draw
};

// The scene's named material, else the visual's own colour.
glm::vec4 visual_color(const World& w, const VisualDesc& v);

// A model's parts that nothing moves, merged into one mesh at their rest
// pose, so that an object draws with one call for them and objects of one
// model share it (instanced). `separate[i]`: part i is moved (by the object's
// rig, a walk cycle, a rotor) and draws on its own.
struct MergedModel {
  std::shared_ptr<const Model> rigid;  // one part in model space; null when every part moves
  std::vector<bool> separate;
};

// Which parts of `m` move on an object with `rig` (null: none): the parts
// its states name, the limbs, rotors and markers that move by themselves,
// and everything hanging from those.
std::vector<bool> moving_parts(const Model& m, const class AnimationRig* rig);
// The merged mesh for `m` with those parts apart; made once and kept.
const MergedModel& merged_model(const std::shared_ptr<const Model>& m, const std::vector<bool>& separate);

struct CollectOptions {
  const MotionTracker* motion = nullptr;  // walkers swing their limbs and rotors turn
  bool merge_rigid = true;                // false: every part on its own (pictures compare the two)
};

// Every active object's visual, in scene order. Clears `out` first. With a
// tracker, walkers swing their limbs and rotors turn.
void collect_draw_items(const World& w, std::vector<DrawItem>& out, const MotionTracker* motion = nullptr);
void collect_draw_items(const World& w, std::vector<DrawItem>& out, const CollectOptions& options);

// Each part's transform (model space) for the object as it is now: the rest
// pose moved by the object's animation rig and, with a tracker, its gait.
std::vector<glm::mat4> posed_parts(const GameObject& o, const Model& m, const MotionTracker* motion);

// Model space -> world for an object's model visual.
glm::mat4 model_to_world(const GameObject& o, const VisualDesc& v, const Model& m);

// A sphere around every item (for fitting the sun's shadow map).
DrawBounds draw_bounds(const std::vector<DrawItem>& items);

// World-space centre of an object's visual (tests and labels aim at it).
glm::vec3 visual_center(const GameObject& o);

}  // namespace ob
