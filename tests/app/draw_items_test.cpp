// What the 3D view draws, taken from a world: which objects, where, how big
// and in which colour.
#include "app/draw_items.hpp"
#include "app/mesh_shapes.hpp"
#include "platform/animation.hpp"
#include "support/engine_fixture.hpp"

#include <glm/gtc/matrix_transform.hpp>

namespace ob {
namespace {

// Collects the draw items of the fixture's world and maps points of the unit meshes through their
// model matrices.
class DrawItemsTest : public test::EngineFixture {
 protected:
  // Collects afresh on each call, so a test can change the world and see the effect in the next
  // list.
  std::vector<DrawItem> items() {
    std::vector<DrawItem> out;
    collect_draw_items(world(), out);
    return out;
  }
  // The w of 1 lets the translation count. Unit meshes reach from -0.5 to 0.5, so points at those
  // values land on the faces of the drawn shape.
  static glm::vec3 apply(const DrawItem& it, glm::vec3 p) { return glm::vec3(it.model * glm::vec4(p, 1.f)); }
};

// Each object covers one case: box inherits a scale, hidden is off itself, child_of_off is off
// through its parent, and man has a translucent material. pad and flat_box both have zero height,
// but only the plane is still drawn.
constexpr const char* kScene = R"({
  "materials": {"Red": [1, 0, 0], "Black": [0, 0, 0], "Glass": [0.5, 0.8, 1, 0.4]},
  "objects": [
    {"id": "parent", "position": [10, 0, 0], "scale": [2, 2, 2]},
    {"id": "box", "parent": "parent", "position": [1, 0, 0], "visual": {"shape": "box", "size": [1, 2, 3], "material": "Red"}},
    {"id": "plain", "position": [0, 0, 5], "visual": {"shape": "sphere", "size": [2, 2, 2], "color": [0, 1, 0, 1]}},
    {"id": "hidden", "active": false, "visual": {"shape": "box"}},
    {"id": "off_parent", "active": false},
    {"id": "child_of_off", "parent": "off_parent", "visual": {"shape": "box"}},
    {"id": "tower", "position": [0, 0, -5], "visual": {"shape": "cylinder", "size": [2, 4, 2]}},
    {"id": "man", "position": [3, 0, 3], "visual": {"shape": "capsule", "size": [1, 3, 1], "material": "Glass"}},
    {"id": "pad", "position": [0, 0.1, 0], "visual": {"shape": "plane", "size": [4, 0, 6]}},
    {"id": "flat_box", "visual": {"shape": "box", "size": [1, 0, 1]}}
  ]})";

TEST_F(DrawItemsTest, OnlyActiveVisualsAreDrawnInSceneOrder) {
  load_text(kScene);
  const auto list = items();
  // box, plain, tower, capsule (3 parts), pad; the flat box has no extent.
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0].mesh, UnitMesh::Box);
  EXPECT_EQ(list[1].mesh, UnitMesh::Sphere);
  EXPECT_EQ(list[2].mesh, UnitMesh::Cylinder);
  // The capsule's three parts take indices 3 to 5, which puts the pad at 6.
  EXPECT_EQ(list[6].mesh, UnitMesh::Plane);

  // One object comes in as another goes out, so the count stays 7; the sphere at the front shows
  // that the box is the one that left.
  obj("off_parent").set_active(true);
  obj("box").set_active(false);
  const auto again = items();
  EXPECT_EQ(again.size(), 7u);  // child_of_off in, box out
  EXPECT_EQ(again.front().mesh, UnitMesh::Sphere);
}

TEST_F(DrawItemsTest, SizeTimesWorldScaleAtTheWorldTransform) {
  load_text(kScene);
  // Copied, because the list returned by items() is gone after this statement.
  const DrawItem box = items()[0];
  // Parent at x 10 scaled 2: the box sits at x 12 and is 2 x 4 x 6.
  EXPECT_NEAR(apply(box, {0, 0, 0}).x, 12.f, 1e-5f);
  // Subtracting opposite corners cancels the position and leaves the size: 1, 2 and 3, each
  // doubled by the parent.
  const glm::vec3 corner = apply(box, {0.5f, 0.5f, 0.5f}) - apply(box, {-0.5f, -0.5f, -0.5f});
  EXPECT_NEAR(corner.x, 2.f, 1e-5f);
  EXPECT_NEAR(corner.y, 4.f, 1e-5f);
  EXPECT_NEAR(corner.z, 6.f, 1e-5f);

  obj("parent").transform.rotation = euler_degrees({0, 90, 0});
  const DrawItem turned = items()[0];
  // Turned a quarter about y, the child's +x offset now points along -z.
  EXPECT_NEAR(apply(turned, {0, 0, 0}).z, -2.f, 1e-4f);
}

TEST_F(DrawItemsTest, CylindersAndCapsulesStandOnTheirObject) {
  load_text(kScene);
  const auto list = items();
  const DrawItem& tower = list[2];
  // The mesh's bottom lands at the object's own height and its top 4 above, so the position marks
  // the foot and the centre is 2 up.
  EXPECT_NEAR(apply(tower, {0, -0.5f, 0}).y, 0.f, 1e-5f);
  EXPECT_NEAR(apply(tower, {0, 0.5f, 0}).y, 4.f, 1e-5f);
  EXPECT_NEAR(visual_center(obj("tower")).y, 2.f, 1e-5f);

  // Capsule 1 wide and 3 tall: caps of radius 0.5 around a body of 2.
  EXPECT_NEAR(apply(list[3], {0, -0.5f, 0}).y, 0.f, 1e-5f);
  // The parts come as lower cap, body, upper cap. The caps are whole spheres, spanning 0 to 1 and
  // 2 to 3, and the body from 0.5 to 2.5 overlaps half of each.
  EXPECT_NEAR(apply(list[3], {0, 0.5f, 0}).y, 1.f, 1e-5f);
  EXPECT_NEAR(apply(list[4], {0, -0.5f, 0}).y, 0.5f, 1e-5f);
  EXPECT_NEAR(apply(list[4], {0, 0.5f, 0}).y, 2.5f, 1e-5f);
  EXPECT_NEAR(apply(list[5], {0, 0.5f, 0}).y, 3.f, 1e-5f);
  EXPECT_NEAR(apply(list[5], {0.5f, 0, 0}).x - apply(list[5], {-0.5f, 0, 0}).x, 1.f, 1e-5f);

  // Boxes and spheres are centred.
  EXPECT_EQ(visual_center(obj("plain")), obj("plain").world_position());
}

TEST_F(DrawItemsTest, MaterialOfTheSceneElseOwnColourAndSwapsShowAtOnce) {
  load_text(kScene);
  EXPECT_EQ(items()[0].color, glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(items()[1].color, glm::vec4(0, 1, 0, 1));
  EXPECT_FLOAT_EQ(items()[3].color.w, 0.4f);

  obj("box").visual->material = "Black";
  EXPECT_EQ(items()[0].color, glm::vec4(0, 0, 0, 1));
  // A name the scene does not know falls back to the visual's colour.
  obj("box").visual->material = "Missing";
  EXPECT_EQ(items()[0].color, obj("box").visual->color);
  world().materials()["Missing"] = {0.2f, 0.3f, 0.4f, 1};
  EXPECT_EQ(items()[0].color, glm::vec4(0.2f, 0.3f, 0.4f, 1));
}

TEST_F(DrawItemsTest, BoundsEncloseEveryItem) {
  load_text(kScene);
  const auto list = items();
  const DrawBounds b = draw_bounds(list);
  // Checks two opposite corners of the unit cube for each item, with a little slack for rounding.
  for (const auto& it : list)
    for (glm::vec3 c : {glm::vec3(-0.5f), glm::vec3(0.5f)})
      EXPECT_LE(glm::length(apply(it, c) - b.center), b.radius + 1e-4f);
  // With nothing to draw the radius is exactly zero.
  EXPECT_EQ(draw_bounds({}).radius, 0.f);
}

TEST(UnitMeshTest, EveryTriangleFacesOutwardWithinTheUnitCube) {
  for (UnitMesh m : {UnitMesh::Box, UnitMesh::Sphere, UnitMesh::Cylinder, UnitMesh::Plane}) {
    SCOPED_TRACE(static_cast<int>(m));
    const MeshData d = unit_mesh(m);
    ASSERT_FALSE(d.indices.empty());
    ASSERT_EQ(d.indices.size() % 3, 0u);
    // A vertex is six floats, position then normal: vertex 2 has its position at 12 to 14 and its
    // normal at 15 to 17.
    auto pos = [&](uint32_t i) { return glm::vec3(d.vertices[6 * i], d.vertices[6 * i + 1], d.vertices[6 * i + 2]); };
    auto nrm = [&](uint32_t i) {
      return glm::vec3(d.vertices[6 * i + 3], d.vertices[6 * i + 4], d.vertices[6 * i + 5]);
    };
    // The limits start inside out, so the first vertex replaces both.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (size_t v = 0; v < d.vertex_count(); ++v) {
      lo = glm::min(lo, pos(static_cast<uint32_t>(v)));
      hi = glm::max(hi, pos(static_cast<uint32_t>(v)));
      EXPECT_NEAR(glm::length(nrm(static_cast<uint32_t>(v))), 1.f, 1e-5f);
    }
    EXPECT_NEAR(lo.x, -0.5f, 1e-5f);
    EXPECT_NEAR(hi.z, 0.5f, 1e-5f);
    // The plane lies flat at y 0, while the solids reach up to 0.5.
    EXPECT_NEAR(hi.y, m == UnitMesh::Plane ? 0.f : 0.5f, 1e-5f);
    for (size_t t = 0; t < d.indices.size(); t += 3) {
      const uint32_t a = d.indices[t], b = d.indices[t + 1], c = d.indices[t + 2];
      // Stops the test on a bad index, before pos and nrm would read past the vertices.
      ASSERT_LT(std::max({a, b, c}), d.vertex_count());
      // The corner order sets the direction of this vector, so a triangle wound the wrong way
      // fails below, as does one without area, whose product is zero.
      const glm::vec3 face = glm::cross(pos(b) - pos(a), pos(c) - pos(a));
      EXPECT_GT(glm::dot(face, nrm(a) + nrm(b) + nrm(c)), 0.f);
      // Solids are convex around their centre: every face looks away from it.
      if (m != UnitMesh::Plane) {
        // The sum of the corners points from the centre to the middle of the triangle.
        EXPECT_GT(glm::dot(face, pos(a) + pos(b) + pos(c)), 0.f);
      }
    }
  }
}


// A body with a limb (a hand hanging from it) and a panel a rig may turn.
std::shared_ptr<Model> jointed_model() {
  auto m = std::make_shared<Model>();
  auto part = [&](const char* name, int parent, glm::vec3 at) {
    ModelPart p;
    p.name = name;
    p.parent = parent;
    p.translation = at;
    p.vertices = {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 0}, {{1, 0, 0}, {0, 1, 0}, {1, 0, 0}, 0},
                  {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, 0}};
    p.indices = {0, 1, 2};
    m->parts.push_back(p);
  };
  part("body", -1, {0, 1, 0});
  part("limb", 0, {1, 0, 0});
  part("hand", 1, {0, -1, 0});
  part("panel", 0, {0, 2, 0});
  m->parts[3].scale = glm::vec3(2.f);
  m->parts[1].rig.role = PartRig::Role::Swing;
  m->parts[1].rig.axis = {1, 0, 0};
  m->parts[1].rig.amount = 0.6f;
  return m;
}

TEST(MergedModelTest, MovingPartsAndWhatHangsFromThemStayApart) {
  const auto m = jointed_model();
  EXPECT_EQ(moving_parts(*m, nullptr), (std::vector<bool>{false, true, true, false}));
  AnimationRig rig;
  AnimState turn;
  turn.name = "Open";
  turn.parts.push_back({"panel", PartMotion::Kind::Swing, {0, 30, 0}});
  turn.parts.push_back({"no_such_part", PartMotion::Kind::Spin, {0, 90, 0}});
  rig.states.push_back(turn);
  EXPECT_EQ(moving_parts(*m, &rig), (std::vector<bool>{false, true, true, true}));
}

TEST(MergedModelTest, StillPartsAreBakedAtRestAndEachMovingPartGetsASlot) {
  const auto m = jointed_model();
  const MergedModel& merged = merged_model(m, moving_parts(*m, nullptr));
  ASSERT_TRUE(merged.mesh);
  ASSERT_EQ(merged.mesh->parts.size(), 1u);
  const ModelPart& one = merged.mesh->parts.front();
  // Every part's triangle in one mesh: the still ones first, in the model's order.
  ASSERT_EQ(one.indices.size(), 12u);
  EXPECT_EQ(merged.still_indices, 6);
  ASSERT_EQ(merged.slot_of_vertex.size(), one.vertices.size());
  EXPECT_EQ(one.vertices[one.indices[4]].position, glm::vec3(2, 3, 0)) << "panel: body + own offset, scaled 2";
  EXPECT_EQ(one.vertices[one.indices[1]].position, glm::vec3(1, 1, 0));
  // The limb and the hand hanging from it keep their own space, each in a slot of its own.
  EXPECT_EQ(merged.slots, 3);
  EXPECT_EQ(merged.slot_part, (std::vector<int>{-1, 1, 2}));
  EXPECT_EQ(one.vertices[one.indices[7]].position, glm::vec3(1, 0, 0)) << "the limb's own vertex";
  const std::vector<float> slots(merged.slot_of_vertex.begin(), merged.slot_of_vertex.end());
  EXPECT_EQ(slots, (std::vector<float>{0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2}));
  // The same merge is made once and shared by every object with that rig.
  EXPECT_EQ(&merged_model(m, moving_parts(*m, nullptr)), &merged);

  // Posed, each slot takes its part's transform and the bounds follow it.
  std::vector<glm::mat4> rest;
  for (const auto& p : m->parts) rest.push_back(p.local());
  auto posed = m->globals(rest);
  posed[1] = glm::translate(glm::mat4(1.f), glm::vec3(0, 10, 0)) * posed[1];
  posed[2] = glm::translate(glm::mat4(1.f), glm::vec3(0, 10, 0)) * posed[2];
  std::vector<glm::mat4> poses;
  const glm::vec4 sphere = slot_poses(merged, posed, poses);
  ASSERT_EQ(poses.size(), 2u);
  EXPECT_EQ(poses[0], posed[1]);
  EXPECT_EQ(poses[1], posed[2]);
  for (glm::vec3 p : {glm::vec3(2, 11, 0), glm::vec3(1, 1, 0), glm::vec3(2, 3, 0), glm::vec3(1, 10, 0)})
    EXPECT_LE(glm::length(p - glm::vec3(sphere)), sphere.w + 1e-4f) << p.x << " " << p.y;
  EXPECT_LT(sphere.w, 8.f);
}

// One part of each way a model can mark a part as moving by itself, on a base.
std::shared_ptr<Model> marked_model() {
  auto m = std::make_shared<Model>();
  auto part = [&](const char* name, PartRig::Role role, glm::vec3 axis, float amount, float speed) {
    ModelPart p;
    p.name = name;
    p.parent = m->parts.empty() ? -1 : 0;
    p.translation = m->parts.empty() ? glm::vec3(0.f) : glm::vec3(0, 1, 0);
    p.rig = {role, axis, amount, speed, 0};
    p.vertices = {{{0, 0, 0}, {0, 1, 0}, {1, 1, 1}, 0}, {{0.2f, 0, 0}, {0, 1, 0}, {1, 1, 1}, 0},
                  {{0, 0, 0.2f}, {0, 1, 0}, {1, 1, 1}, 0}};
    p.indices = {0, 1, 2};
    m->parts.push_back(p);
  };
  part("base", PartRig::Role::None, {}, 0, 0);
  part("one", PartRig::Role::Swing, {1, 0, 0}, 0.6f, 0);
  part("two", PartRig::Role::Swing, {1, 0, 0}, -0.6f, 0);
  part("three", PartRig::Role::Spin, {0, 1, 0}, 0, 2);
  part("four", PartRig::Role::Bob, {0, 1, 0}, 0.5f, 1);
  part("five", PartRig::Role::Pulse, {1, 0, 1}, 0.5f, 1);
  return m;
}

TEST_F(DrawItemsTest, PartsMoveAsTheirModelMarksThemWhateverTheirNames) {
  load_text(R"({"objects": [{"id": "walker", "visual": {"shape": "box"}}]})");
  GameObject& o = obj("walker");
  const auto m = marked_model();
  o.visual->model_data = m;
  // Without a tracker (a still picture) every part keeps its rest pose.
  const auto rest = posed_parts(o, *m, nullptr);
  for (size_t i = 1; i < m->parts.size(); ++i) EXPECT_EQ(rest[i], rest[0] * m->parts[i].local()) << i;

  // Standing, half a second on: limbs at rest, the spinner turned, the bobber up, the pulser wide.
  MotionTracker motion;
  motion.update(world(), 0.5f);
  auto posed = posed_parts(o, *m, &motion);
  EXPECT_EQ(glm::mat3(posed[1]), glm::mat3(1.f));
  const glm::vec3 spun = glm::mat3(posed[3]) * glm::vec3(1, 0, 0);
  EXPECT_NEAR(std::atan2(-spun.z, spun.x), 1.f, 1e-4f) << "2 radians a second about y";
  EXPECT_NEAR(posed[4][3].y, 1.f + 0.5f * std::sin(0.5f), 1e-5f);
  EXPECT_NEAR(glm::length(glm::vec3(posed[5][0])), 1.f + 0.5f * std::sin(0.5f), 1e-5f);
  EXPECT_NEAR(glm::length(glm::vec3(posed[5][1])), 1.f, 1e-6f) << "only the axes it names scale";
  EXPECT_NEAR(glm::length(glm::vec3(posed[5][2])), 1.f + 0.5f * std::sin(0.5f), 1e-5f);

  // Walking, the swingers turn about their axis against each other, by the stride.
  for (int f = 1; f <= 30; ++f) {
    o.transform.position.z = 0.05f * static_cast<float>(f);
    motion.update(world(), 1.f / 60.f);
  }
  const MotionTracker::Gait* g = motion.gait(&o);
  ASSERT_TRUE(g);
  const float expected = 0.6f * std::min(g->speed / 2.f, 1.f) * std::sin(g->stride);
  ASSERT_GT(std::abs(expected), 0.05f);
  posed = posed_parts(o, *m, &motion);
  for (const auto& [part, sign] : {std::pair{1, 1.f}, std::pair{2, -1.f}}) {
    const glm::vec3 down = glm::mat3(posed[static_cast<size_t>(part)]) * glm::vec3(0, -1, 0);
    EXPECT_NEAR(down.x, 0.f, 1e-5f) << "turned about x only";
    EXPECT_NEAR(std::atan2(-down.z, -down.y), sign * expected, 1e-4f) << part;
  }
}

TEST_F(DrawItemsTest, AModelIsOneItemWhoseMovingPartsArePosedFromThePoseList) {
  load_text(R"({"objects": [{"id": "a", "visual": {"shape": "box"}}, {"id": "b", "position": [5, 0, 0], "visual": {"shape": "box"}},
                            {"id": "c", "position": [0, 0, 5], "visual": {"shape": "sphere"}}]})");
  const auto m = marked_model();
  const auto still = jointed_model();
  still->parts[1].rig = {};
  obj("a").visual->model_data = m;
  obj("b").visual->model_data = still;
  MotionTracker motion;
  motion.update(world(), 0.5f);
  std::vector<glm::mat4> poses;
  CollectOptions options;
  options.motion = &motion;
  options.poses = &poses;
  std::vector<DrawItem> list;
  collect_draw_items(world(), list, options);
  ASSERT_EQ(list.size(), 3u);
  // The marked model: one item, its five moving parts posed as posed_parts says.
  ASSERT_TRUE(list[0].merged);
  EXPECT_EQ(list[0].merged->slots, 6);
  EXPECT_EQ(list[0].pose, 0);
  const auto parts = posed_parts(obj("a"), *m, &motion);
  ASSERT_EQ(poses.size(), 5u);
  for (size_t s = 0; s < 5; ++s) EXPECT_EQ(poses[s], parts[s + 1]) << s;
  // A model nothing moves needs no pose; a shape is as before.
  ASSERT_TRUE(list[1].merged);
  EXPECT_EQ(list[1].merged->slots, 1);
  EXPECT_EQ(list[1].pose, -1);
  EXPECT_FALSE(list[2].merged);
  // Without a pose list every part is its own item again, and the bounds
  // (which place the sun's shadow map) come out as the merged items' do.
  const DrawBounds merged_bounds = draw_bounds(list, &poses);
  collect_draw_items(world(), list, &motion);
  EXPECT_EQ(list.size(), m->parts.size() + still->parts.size() + 1);
  const DrawBounds parts_bounds = draw_bounds(list);
  EXPECT_NEAR(glm::length(merged_bounds.center - parts_bounds.center), 0.f, 1e-5f);
  EXPECT_NEAR(merged_bounds.radius, parts_bounds.radius, 1e-5f);
}

}  // namespace
}  // namespace ob
