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

struct MergedModel;

struct DrawItem {
  UnitMesh mesh = UnitMesh::Box;
  glm::mat4 model{1.f};  // unit mesh (or model part) -> world
  glm::vec4 color{1.f};  // a shape's colour; a model's tinted parts and see-through
  const Model* source = nullptr;  // a model's part instead of the unit mesh
  int part = -1;
  const GameObject* object = nullptr;  // null for scenery the app adds
  float glow = 0;  // extra light of its own: effects, the object under the pointer
  // A whole model in one mesh: its moving parts take their pose from the
  // frame's pose list, `merged->slots - 1` transforms from `pose` on (slot 0,
  // what never moves on the model, needs none).
  const MergedModel* merged = nullptr;
  int pose = -1;
  glm::vec4 sphere{0.f};  // model space bounds as posed (centre, radius); radius 0: the mesh's own
  // The run of the mesh's indices drawn (count -1: all of them).
  int first_index = 0, index_count = -1;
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

// A whole model in one mesh at its rest pose, so that an object draws with one
// call and objects of one model share it (instanced). The parts that move (by
// the object's rig, a walk cycle, a rotor) still move: each vertex carries the
// slot whose transform it takes, slot 0 for every part that stands still on
// the model and one slot for each part that moves on its own (with what hangs
// from it, unless that moves on its own too).
struct MergedModel {
  std::shared_ptr<const Model> mesh;  // one part, in model space
  std::vector<float> slot_of_vertex;  // of the mesh's vertices
  int slots = 1;
  // The triangles of slot 0 come first, this many indices of them: a still
  // object's shadow keeps them while only the moving parts' change.
  int still_indices = 0;
  std::vector<int> slot_part;          // each slot's part (slot 0: -1)
  // Each slot's vertices (centre, radius): slot 0's in model space, where
  // they are baked at rest; a moving part's in its own space, where they stay.
  std::vector<glm::vec4> slot_sphere;
  std::vector<bool> moving;  // the moving parts this was made for
  // Each part's own box (its space) and its slot; a still part's rest
  // transform (model space): bounds come out as tight as the parts'.
  struct PartBox {
    int slot = 0;
    glm::mat4 rest{1.f};
    glm::vec3 lo{0.f}, hi{0.f};
  };
  std::vector<PartBox> boxes;
};

// Which parts of `m` move on an object with `rig` (null: none): the parts
// its states name, the parts its model marks as moving by themselves, and
// everything hanging from those.
std::vector<bool> moving_parts(const Model& m, const class AnimationRig* rig);
// The merged mesh for `m` with those parts moving; made once and kept.
const MergedModel& merged_model(const std::shared_ptr<const Model>& m, const std::vector<bool>& moving);
// Appends the transforms of slots 1.. (their part's space -> model space)
// given each part's posed transform; returns the model-space sphere around
// the posed model.
glm::vec4 slot_poses(const MergedModel& merged, const std::vector<glm::mat4>& parts, std::vector<glm::mat4>& out);

struct CollectOptions {
  const MotionTracker* motion = nullptr;  // walkers swing their limbs and rotors turn
  // Each model in one mesh, its moving parts posed from here (cleared first);
  // null: every part on its own (pictures compare the two).
  std::vector<glm::mat4>* poses = nullptr;
};

// Every active object's visual, in scene order. Clears `out` first. With a
// tracker, walkers swing their limbs and rotors turn. Without a pose list
// every model part is an item of its own.
void collect_draw_items(const World& w, std::vector<DrawItem>& out, const MotionTracker* motion = nullptr);
void collect_draw_items(const World& w, std::vector<DrawItem>& out, const CollectOptions& options);

// Each part's transform (model space) for the object as it is now: the rest
// pose moved by the object's animation rig and, with a tracker, its gait.
std::vector<glm::mat4> posed_parts(const GameObject& o, const Model& m, const MotionTracker* motion);

// Model space -> world for an object's model visual.
glm::mat4 model_to_world(const GameObject& o, const VisualDesc& v, const Model& m);

// A sphere around every item (for fitting the sun's shadow map); `poses`:
// the list the items were posed from.
DrawBounds draw_bounds(const std::vector<DrawItem>& items, const std::vector<glm::mat4>* poses = nullptr);

// World-space centre of an object's visual (tests and labels aim at it).
glm::vec3 visual_center(const GameObject& o);

}  // namespace ob
