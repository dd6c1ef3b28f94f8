/*
 * Turns the world's visible objects into a flat list of draw items, each pairing a mesh with its
 * world transform and colour. A model comes out either part by part or, when the caller gives a
 * pose list, as one cached merged mesh whose moving parts read their transforms from that list.
 * MotionTracker::update has to run before collecting for walkers to swing, since the poses read
 * the gait and clock it keeps between frames. Bounds are worked out afterwards from the same
 * items, together with the pose list they index into.
 */
#include "app/draw_items.hpp"

#include "platform/animation.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace ob {

namespace {

// Has to agree with collect_draw_items, which lifts these two shapes by half their height;
// visual_center aims by this answer.
bool stands_on_origin(const std::string& shape) { return shape == "cylinder" || shape == "capsule"; }

// Read from right to left: scale, shift, turn, move. The offset is applied after the scale, so it
// is in world units along the object's own turned axes and is not stretched by the extent.
glm::mat4 placed(glm::vec3 position, glm::quat rotation, glm::vec3 offset, glm::vec3 extent) {
  return glm::translate(glm::mat4(1.f), position) * glm::mat4_cast(rotation) *
         glm::translate(glm::mat4(1.f), offset) * glm::scale(glm::mat4(1.f), extent);
}

// One full cycle of 2 pi radians takes about 1.96 m.
constexpr float kStridePerMetre = 3.2f;  // walk phase per metre walked

}  // namespace

void MotionTracker::update(const World& w, float dt) {
  // The gaits are keyed by object address, which means nothing in another world, so a new serial
  // drops them all. The clock runs on.
  if (world_ != w.serial()) {
    gaits_.clear();
    world_ = w.serial();
  }
  time_ += dt;
  for (const auto& obj : w.objects()) {
    const GameObject& o = *obj;
    if (!o.visual || !o.visual->model_data) continue;
    const glm::vec3 p = o.world_position();
    auto [it, fresh] = gaits_.try_emplace(&o);
    Gait& g = it->second;
    // A first sighting has no earlier position to compare with, and a zero dt would divide by zero
    // below. Recording the position alone also means that a move made while time stands still
    // never counts as a step.
    if (fresh || dt <= 0) {
      g.last = p;
      continue;
    }
    glm::vec3 step = p - g.last;
    g.last = p;
    // A teleport (a respawn, a scene reset) is no stride.
    if (glm::length(step) > 3.f) step = glm::vec3(0.f);
    const glm::vec3 v = step / dt;
    // Height is left out, so falling or riding a lift does not swing the limbs.
    const float ground = glm::length(glm::vec2(v.x, v.z));
    // Each update moves a quarter of the way to the new value: from rest to a steady 4 m/s the
    // speed reads 1, then 1.75, then about 2.31.
    g.velocity = glm::mix(g.velocity, v, 0.25f);
    g.speed = glm::mix(g.speed, ground, 0.25f);
    // The phase advances with distance, not time, so the feet keep pace with the ground at any
    // speed. Walking 0.5 m adds 1.6 radians, and the wrap keeps the value below 2 pi.
    g.stride = std::fmod(g.stride + glm::length(glm::vec2(step.x, step.z)) * kStridePerMetre, glm::two_pi<float>());
    // Standing still, the limbs settle back.
    if (g.speed < 0.2f) g.stride *= 0.85f;
  }
}

// Null for an object without a model or not yet seen by update; callers treat that as standing
// still. The pointer holds until update meets another world and clears the map.
const MotionTracker::Gait* MotionTracker::gait(const GameObject* o) const {
  auto it = gaits_.find(o);
  return it == gaits_.end() ? nullptr : &it->second;
}

namespace {

// Parts that move by themselves, whatever the object's rig does: their model
// marks them (a limb that swings with the walk, a rotor, a marker).
bool moves_by_itself(const ModelPart& p) { return p.rig.role != PartRig::Role::None; }

// A walker bobs twice a stride, all of it at once.
glm::mat4 walk_bob(const MotionTracker::Gait* g) {
  // Full strength from 2 m/s up. At 1 m/s it is 0.5, so the bob peaks at 0.025 instead of 0.05.
  const float walk = g ? std::min(g->speed / 2.f, 1.f) : 0.f;
  if (!g || walk <= 0) return glm::mat4(1.f);
  return glm::translate(glm::mat4(1.f), glm::vec3(0, 0.05f * walk * std::abs(std::sin(g->stride)), 0));
}

}  // namespace

std::vector<bool> moving_parts(const Model& m, const AnimationRig* rig) {
  std::vector<bool> out(m.parts.size(), false);
  for (size_t i = 0; i < m.parts.size(); ++i) out[i] = moves_by_itself(m.parts[i]);
  // Looks through every state of the rig, not just the current one, so the flags stay the same
  // when the object changes state and the same merged mesh goes on serving it.
  if (rig)
    for (const AnimState& s : rig->states)
      for (const PartMotion& pm : s.parts)
        if (const int i = m.find_part(pm.part); i >= 0) out[static_cast<size_t>(i)] = true;
  // Parents come before their children.
  for (size_t i = 0; i < m.parts.size(); ++i)
    if (const int p = m.parts[i].parent; p >= 0 && out[static_cast<size_t>(p)]) out[i] = true;
  return out;
}

namespace {

// Bounds still at their starting values (lo above hi) mean that nothing was added, and give radius
// 0. Otherwise the radius is half the box's diagonal: a 2 x 2 x 1 box gives 1.5.
glm::vec4 sphere_around(glm::vec3 lo, glm::vec3 hi) {
  if (lo.x > hi.x) return glm::vec4(0.f);
  return glm::vec4((lo + hi) * 0.5f, 0.5f * glm::length(hi - lo));
}

float largest_scale(const glm::mat4& m) {
  return std::max({glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))});
}

}  // namespace

// `moving` needs one flag for each part of the model. The lock is held while a mesh is built, so
// two threads asking for the same one build it once.
const MergedModel& merged_model(const std::shared_ptr<const Model>& m, const std::vector<bool>& moving) {
  // Kept for the process: a handful of models, each with one or two rigs.
  static std::mutex mutex;
  // Entries of a std::map stay where they are and none is erased, so the returned references, and
  // the pointers draw items keep to them, remain valid. The flags are part of the key because two
  // rigs may move different parts of one model.
  static std::map<std::pair<const Model*, std::vector<bool>>, MergedModel> made;
  std::lock_guard lock(mutex);
  auto key = std::make_pair(m.get(), moving);
  if (auto it = made.find(key); it != made.end()) return it->second;
  std::vector<glm::mat4> rest;
  rest.reserve(m->parts.size());
  for (const auto& p : m->parts) rest.push_back(p.local());
  const auto g = m->globals(rest);
  auto mesh = std::make_shared<Model>();
  mesh->name = m->name + " (merged)";
  ModelPart merged;
  merged.name = "merged";
  MergedModel out;
  out.moving = moving;
  // Slot 0 exists even when no part stands still, which keeps slot numbers equal to indices into
  // these lists. Its sphere is filled in after the loop.
  out.slot_part.push_back(-1);
  out.slot_sphere.push_back(glm::vec4(0.f));
  glm::vec3 lo(1e30f), hi(-1e30f), still_lo(1e30f), still_hi(-1e30f);
  // The still parts first, then the moving ones, each in the model's order.
  std::vector<size_t> order;
  // This order puts slot 0's triangles at the front of the index list, which is what lets
  // still_indices describe them as a single run.
  for (const bool moves : {false, true})
    for (size_t i = 0; i < m->parts.size(); ++i)
      if (moving[i] == moves) order.push_back(i);
  for (const size_t i : order) {
    const ModelPart& p = m->parts[i];
    // A part without triangles takes no slot and no box. If it moves, its motion still reaches its
    // children through their global transforms.
    if (p.indices.empty()) continue;
    const bool moves = moving[i];
    if (!moves) out.still_indices += static_cast<int>(p.indices.size());
    // Still parts are baked at rest into model space; a moving part keeps its
    // own space and takes its transform from its slot each frame.
    const glm::mat4 to_model = moves ? glm::mat4(1.f) : g[i];
    // The inverse transpose keeps normals perpendicular under uneven scale: with a scale of (2, 1,
    // 1), a normal along (1, 1, 0) turns to (0.5, 1, 0), where the plain matrix would tilt it the
    // wrong way.
    const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(to_model)));
    // Taken before out.slots is raised at the end of the loop, so the first moving part gets slot
    // 1.
    const float slot = moves ? static_cast<float>(out.slots) : 0.f;
    const uint32_t base = static_cast<uint32_t>(merged.vertices.size());
    glm::vec3 part_lo(1e30f), part_hi(-1e30f);
    for (ModelVertex v : p.vertices) {
      v.position = glm::vec3(to_model * glm::vec4(v.position, 1.f));
      const glm::vec3 n = normal * v.normal;
      // A zero normal stays zero, since normalizing it would give NaN.
      v.normal = glm::length(n) > 0 ? glm::normalize(n) : n;
      part_lo = glm::min(part_lo, v.position);
      part_hi = glm::max(part_hi, v.position);
      merged.vertices.push_back(v);
      out.slot_of_vertex.push_back(slot);
    }
    // Indices count from the part's own first vertex, so they shift by what was merged before:
    // after 24 vertices, index 3 becomes 27.
    for (uint32_t index : p.indices) merged.indices.push_back(base + index);
    const glm::vec3 rest_lo = moves ? glm::vec3(g[i] * glm::vec4(part_lo, 1.f)) : part_lo;
    const glm::vec3 rest_hi = moves ? glm::vec3(g[i] * glm::vec4(part_hi, 1.f)) : part_hi;
    lo = glm::min(lo, glm::min(rest_lo, rest_hi));
    hi = glm::max(hi, glm::max(rest_lo, rest_hi));
    // Measured again from the untouched vertices, because for a still part part_lo and part_hi are
    // already in model space.
    glm::vec3 own_lo(1e30f), own_hi(-1e30f);
    for (const ModelVertex& v : p.vertices) {
      own_lo = glm::min(own_lo, v.position);
      own_hi = glm::max(own_hi, v.position);
    }
    out.boxes.push_back({moves ? out.slots : 0, g[i], own_lo, own_hi});
    if (moves) {
      out.slot_part.push_back(static_cast<int>(i));
      out.slot_sphere.push_back(sphere_around(part_lo, part_hi));
      ++out.slots;
    } else {
      still_lo = glm::min(still_lo, part_lo);
      still_hi = glm::max(still_hi, part_hi);
    }
  }
  out.slot_sphere[0] = sphere_around(still_lo, still_hi);
  // Without any triangles the mesh stays null. The empty result is cached too, and
  // collect_draw_items skips such an object.
  if (!merged.indices.empty()) {
    mesh->lo = lo;
    mesh->hi = hi;
    mesh->parts.push_back(std::move(merged));
    out.mesh = mesh;
  }
  return made.emplace(std::move(key), std::move(out)).first->second;
}

glm::vec4 slot_poses(const MergedModel& merged, const std::vector<glm::mat4>& parts, std::vector<glm::mat4>& out) {
  glm::vec3 lo(1e30f), hi(-1e30f);
  auto add = [&](glm::vec3 c, float r) {
    lo = glm::min(lo, c - r);
    hi = glm::max(hi, c + r);
  };
  // An empty slot 0 has a zero sphere at the model's origin, which would stretch the bounds
  // towards a point where nothing is drawn. It counts only when there is no other slot.
  if (merged.slot_sphere[0].w > 0 || merged.slots == 1) add(glm::vec3(merged.slot_sphere[0]), merged.slot_sphere[0].w);
  for (int s = 1; s < merged.slots; ++s) {
    const glm::mat4& pose = parts[static_cast<size_t>(merged.slot_part[static_cast<size_t>(s)])];
    // Pushed in slot order, so slot s lands s - 1 places after the list's size on entry, which is
    // how draw_bounds looks it up.
    out.push_back(pose);
    const glm::vec4 sphere = merged.slot_sphere[static_cast<size_t>(s)];
    // The longest axis scale is used so that the sphere still covers an unevenly stretched part:
    // radius 0.5 under a scale of (1, 2, 1) becomes 1.
    add(glm::vec3(pose * glm::vec4(glm::vec3(sphere), 1.f)), sphere.w * largest_scale(pose));
  }
  return sphere_around(lo, hi);
}

namespace {

// Each part's local transform: its rest pose moved by the object's rig and,
// with a tracker, by what its model marks it to do.
std::vector<glm::mat4> posed_locals(const GameObject& o, const Model& m, const MotionTracker* motion) {
  std::vector<glm::vec3> offset(m.parts.size(), glm::vec3(0.f));
  std::vector<glm::quat> turn(m.parts.size(), glm::quat(1, 0, 0, 0));
  if (const auto* rig = o.get<AnimationRig>())
    for (const PartPose& p : rig->part_poses()) {
      // Poses for part names this model lacks are skipped. Several poses for one part add up, a
      // later turn being applied after the earlier ones.
      const int i = m.find_part(p.part);
      if (i < 0) continue;
      offset[static_cast<size_t>(i)] += p.offset;
      turn[static_cast<size_t>(i)] = p.turn * turn[static_cast<size_t>(i)];
    }
  const MotionTracker::Gait* g = motion ? motion->gait(&o) : nullptr;
  const float walk = g ? std::min(g->speed / 2.f, 1.f) : 0.f;
  const float stride = g ? g->stride : 0.f;
  const float t = motion ? motion->time() : 0.f;
  std::vector<glm::mat4> locals(m.parts.size());
  for (size_t i = 0; i < m.parts.size(); ++i) {
    const ModelPart& p = m.parts[i];
    const PartRig& r = p.rig;
    glm::vec3 scale = p.scale;
    switch (r.role) {
      case PartRig::Role::Swing:
        // Scaled by walking speed, so it fades out at rest and is zero without a tracker. Parts
        // whose phases differ by pi swing in opposite directions.
        if (const float angle = r.amount * walk * std::sin(stride + r.phase); angle != 0)
          turn[i] = glm::angleAxis(angle, r.axis) * turn[i];
        break;
      // Without a tracker (a still picture of the model) the rest of them keep their rest pose.
      case PartRig::Role::Spin:
        if (motion) turn[i] = glm::angleAxis(t * r.speed + r.phase, r.axis) * turn[i];
        break;
      case PartRig::Role::Bob:
        if (motion) offset[i] += r.axis * (r.amount * std::sin(t * r.speed + r.phase));
        break;
      case PartRig::Role::Pulse:
        // The axis picks which dimensions breathe: axis (1, 0, 1) with amount 0.1 takes width and
        // depth between 0.9 and 1.1 times their size and leaves the height alone.
        if (motion) scale *= glm::vec3(1.f) + r.axis * (r.amount * std::sin(t * r.speed + r.phase));
        break;
      case PartRig::Role::None: break;
    }
    // The turn acts in the part's own axes before its rest rotation, while the offset is added in
    // the parent's space.
    locals[i] = glm::translate(glm::mat4(1.f), p.translation + offset[i]) * glm::mat4_cast(p.rotation * turn[i]) *
                glm::scale(glm::mat4(1.f), scale);
  }
  return locals;
}

}  // namespace

std::vector<glm::mat4> posed_parts(const GameObject& o, const Model& m, const MotionTracker* motion) {
  auto out = m.globals(posed_locals(o, m, motion));
  const MotionTracker::Gait* g = motion ? motion->gait(&o) : nullptr;
  const float walk = g ? std::min(g->speed / 2.f, 1.f) : 0.f;
  if (g && walk > 0) {
    const glm::mat4 bob = walk_bob(g);
    // Multiplied on the left, so the whole model rises along its own up axis, whatever way a part
    // is turned.
    for (auto& x : out) x = bob * x;
  }
  return out;
}

glm::mat4 model_to_world(const GameObject& o, const VisualDesc& v, const Model& m) {
  glm::vec3 fit(1.f);
  if (v.sized) {
    // The floor keeps a model that is flat along an axis from dividing by zero.
    const glm::vec3 extent = glm::max(m.hi - m.lo, glm::vec3(1e-4f));
    // A model 2 high with a size of 1 gets a factor of 0.5. The sign of the size is dropped, so a
    // negative one does not mirror the model.
    fit = glm::abs(v.size) / extent;
    // A flat size keeps the model's own height.
    for (int a = 0; a < 3; ++a)
      if (v.size[a] == 0) fit[a] = 1.f;
  }
  return glm::translate(glm::mat4(1.f), o.world_position()) * glm::mat4_cast(glm::quat(o.world_rotation())) *
         glm::scale(glm::mat4(1.f), o.world_scale() * fit);
}

glm::vec4 visual_color(const World& w, const VisualDesc& v) {
  // A material name the world does not know also falls back to the visual's own colour.
  if (!v.material.empty())
    if (auto it = w.materials().find(v.material); it != w.materials().end()) return it->second;
  return v.color;
}

glm::vec3 visual_center(const GameObject& o) {
  if (o.visual && o.visual->model_data) {
    const Model& m = *o.visual->model_data;
    // The middle of the rest pose's box, so the aim point does not sway with the animation.
    return glm::vec3(model_to_world(o, *o.visual, m) * glm::vec4((m.lo + m.hi) * 0.5f, 1.f));
  }
  if (!o.visual || !stands_on_origin(o.visual->shape)) return o.world_position();
  // A cylinder of height 2 at scale 1.5 is 3 high, so its centre lies 1.5 above its origin, along
  // the object's own up axis.
  const float height = o.visual->size.y * o.world_scale().y;
  return o.world_position() + o.world_rotation() * glm::vec3(0, height * 0.5f, 0);
}

void collect_draw_items(const World& w, std::vector<DrawItem>& out, const MotionTracker* motion) {
  CollectOptions options;
  options.motion = motion;
  collect_draw_items(w, out, options);
}

void collect_draw_items(const World& w, std::vector<DrawItem>& out, const CollectOptions& options) {
  const MotionTracker* motion = options.motion;
  out.clear();
  // The items hold indices into this list, so both lists are emptied and refilled together.
  if (options.poses) options.poses->clear();
  for (const auto& obj : w.objects()) {
    const GameObject& o = *obj;
    if (o.destroyed() || !o.active_in_hierarchy() || !o.visual) continue;
    const VisualDesc& v = *o.visual;
    if (v.model_data) {
      const Model& m = *v.model_data;
      const glm::mat4 to_world = model_to_world(o, v, m);
      const glm::vec4 color = visual_color(w, v);
      if (options.poses) {
        const MergedModel& merged = merged_model(v.model_data, moving_parts(m, o.get<AnimationRig>()));
        if (!merged.mesh) continue;
        DrawItem it;
        // The bob goes into the item's own transform, where it lifts all slots at once. The slot
        // poses therefore come from posed_locals without it; posed_parts would add it a second
        // time.
        it.model = to_world * walk_bob(motion ? motion->gait(&o) : nullptr);
        it.color = color;
        it.source = merged.mesh.get();
        it.part = 0;
        it.object = &o;
        it.merged = &merged;
        // Only a model whose parts move needs them posed.
        if (merged.slots > 1) {
          // The index of this object's first pose, taken before slot_poses appends. With two
          // objects of 3 slots each, the first starts at 0 and the second at 2.
          it.pose = static_cast<int>(options.poses->size());
          it.sphere = slot_poses(merged, m.globals(posed_locals(o, m, motion)), *options.poses);
        }
        out.push_back(it);
        continue;
      }
      const auto parts = posed_parts(o, m, motion);
      for (size_t i = 0; i < m.parts.size(); ++i) {
        if (m.parts[i].indices.empty()) continue;
        DrawItem it;
        it.model = to_world * parts[i];
        it.color = color;
        it.source = &m;
        it.part = static_cast<int>(i);
        it.object = &o;
        out.push_back(it);
      }
      continue;
    }
    const glm::vec3 e = glm::abs(v.size * o.world_scale());
    // Nothing to see in a shape with no extent; only a plane is flat by nature.
    if (e.x <= 0 || e.z <= 0 || (e.y <= 0 && v.shape != "plane")) continue;
    const glm::vec3 p = o.world_position();
    const glm::quat r = o.world_rotation();
    const glm::vec4 color = visual_color(w, v);
    if (v.shape == "sphere") {
      out.push_back({UnitMesh::Sphere, placed(p, r, {0, 0, 0}, e), color, nullptr, -1, &o});
    } else if (v.shape == "cylinder") {
      out.push_back({UnitMesh::Cylinder, placed(p, r, {0, e.y * 0.5f, 0}, e), color, nullptr, -1, &o});
    } else if (v.shape == "capsule") {
      // Two half-sphere caps and the cylinder between them; the caps keep
      // their roundness however tall the capsule is.
      const float cap = std::min(std::min(e.x, e.z) * 0.5f, e.y * 0.5f);
      // A capsule of extent (1, 3, 1) has caps of 0.5 and a body of 2, centred at heights 0.5, 1.5
      // and 2.5. One no taller than it is wide has no body left, and its caps coincide.
      const float body = e.y - 2 * cap;
      const glm::vec3 cap_size(e.x, 2 * cap, e.z);
      out.push_back({UnitMesh::Sphere, placed(p, r, {0, cap, 0}, cap_size), color, nullptr, -1, &o});
      if (body > 1e-4f) out.push_back({UnitMesh::Cylinder, placed(p, r, {0, e.y * 0.5f, 0}, {e.x, body, e.z}), color, nullptr, -1, &o});
      out.push_back({UnitMesh::Sphere, placed(p, r, {0, e.y - cap, 0}, cap_size), color, nullptr, -1, &o});
    } else if (v.shape == "plane") {
      // The height scale is 1 because a plane's size may be 0 there, and a zero scale would leave
      // a matrix with no inverse.
      out.push_back({UnitMesh::Plane, placed(p, r, {0, 0, 0}, {e.x, 1, e.z}), color, nullptr, -1, &o});
    } else {
      // A shape name not matched above is drawn as a box.
      out.push_back({UnitMesh::Box, placed(p, r, {0, 0, 0}, e), color, nullptr, -1, &o});
    }
  }
}

DrawBounds draw_bounds(const std::vector<DrawItem>& items, const std::vector<glm::mat4>* poses) {
  if (items.empty()) return {};
  glm::vec3 lo(1e30f), hi(-1e30f);
  auto add_box = [&](const glm::mat4& m, glm::vec3 plo, glm::vec3 phi) {
    for (int i = 0; i < 8; ++i) {
      // The three bits of i choose low or high on each axis: i = 5 gives high x, low y, high z.
      const glm::vec3 c((i & 1) ? phi.x : plo.x, (i & 2) ? phi.y : plo.y, (i & 4) ? phi.z : plo.z);
      const glm::vec3 wp = glm::vec3(m * glm::vec4(c, 1.f));
      lo = glm::min(lo, wp);
      hi = glm::max(hi, wp);
    }
  };
  for (const auto& it : items) {
    // A merged model: each part's own box where it is, as if drawn alone.
    if (it.merged && (it.merged->slots == 1 || (it.pose >= 0 && poses))) {
      for (const MergedModel::PartBox& b : it.merged->boxes) {
        // Slot 0 has no entry in the pose list, hence the minus one: slot 2 of an item whose pose
        // is 4 reads entry 5.
        const glm::mat4& pose = b.slot == 0 ? b.rest : (*poses)[static_cast<size_t>(it.pose + b.slot - 1)];
        add_box(it.model * pose, b.lo, b.hi);
      }
      continue;
    }
    // Corners of the unit cube bound every unit mesh; a part's own box bounds it.
    glm::vec3 plo(-0.5f), phi(0.5f);
    // Reached by a merged item with moving parts when no pose list was passed: the cube around its
    // posed sphere is looser but still holds the model.
    if (it.sphere.w > 0) {
      plo = glm::vec3(it.sphere) - it.sphere.w;
      phi = glm::vec3(it.sphere) + it.sphere.w;
    } else if (it.source) {
      plo = glm::vec3(1e30f);
      phi = glm::vec3(-1e30f);
      for (const auto& v : it.source->parts[static_cast<size_t>(it.part)].vertices) {
        plo = glm::min(plo, v.position);
        phi = glm::max(phi, v.position);
      }
    }
    add_box(it.model, plo, phi);
  }
  // The floor keeps a list with items from reporting radius 0, which stands for nothing to draw.
  return {(lo + hi) * 0.5f, std::max(0.5f * glm::length(hi - lo), 0.01f)};
}

}  // namespace ob
