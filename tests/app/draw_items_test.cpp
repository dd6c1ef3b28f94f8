// What the 3D view draws, taken from a world: which objects, where, how big
// and in which colour.
#include "app/draw_items.hpp"
#include "app/mesh_shapes.hpp"
#include "platform/animation.hpp"
#include "support/engine_fixture.hpp"

#include <glm/gtc/matrix_transform.hpp>

namespace ob {
namespace {

class DrawItemsTest : public test::EngineFixture {
 protected:
  std::vector<DrawItem> items() {
    std::vector<DrawItem> out;
    collect_draw_items(world(), out);
    return out;
  }
  static glm::vec3 apply(const DrawItem& it, glm::vec3 p) { return glm::vec3(it.model * glm::vec4(p, 1.f)); }
};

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
  EXPECT_EQ(list[6].mesh, UnitMesh::Plane);

  obj("off_parent").set_active(true);
  obj("box").set_active(false);
  const auto again = items();
  EXPECT_EQ(again.size(), 7u);  // child_of_off in, box out
  EXPECT_EQ(again.front().mesh, UnitMesh::Sphere);
}

TEST_F(DrawItemsTest, SizeTimesWorldScaleAtTheWorldTransform) {
  load_text(kScene);
  const DrawItem box = items()[0];
  // Parent at x 10 scaled 2: the box sits at x 12 and is 2 x 4 x 6.
  EXPECT_NEAR(apply(box, {0, 0, 0}).x, 12.f, 1e-5f);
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
  EXPECT_NEAR(apply(tower, {0, -0.5f, 0}).y, 0.f, 1e-5f);
  EXPECT_NEAR(apply(tower, {0, 0.5f, 0}).y, 4.f, 1e-5f);
  EXPECT_NEAR(visual_center(obj("tower")).y, 2.f, 1e-5f);

  // Capsule 1 wide and 3 tall: caps of radius 0.5 around a body of 2.
  EXPECT_NEAR(apply(list[3], {0, -0.5f, 0}).y, 0.f, 1e-5f);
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
  for (const auto& it : list)
    for (glm::vec3 c : {glm::vec3(-0.5f), glm::vec3(0.5f)})
      EXPECT_LE(glm::length(apply(it, c) - b.center), b.radius + 1e-4f);
  EXPECT_EQ(draw_bounds({}).radius, 0.f);
}

TEST(UnitMeshTest, EveryTriangleFacesOutwardWithinTheUnitCube) {
  for (UnitMesh m : {UnitMesh::Box, UnitMesh::Sphere, UnitMesh::Cylinder, UnitMesh::Plane}) {
    SCOPED_TRACE(static_cast<int>(m));
    const MeshData d = unit_mesh(m);
    ASSERT_FALSE(d.indices.empty());
    ASSERT_EQ(d.indices.size() % 3, 0u);
    auto pos = [&](uint32_t i) { return glm::vec3(d.vertices[6 * i], d.vertices[6 * i + 1], d.vertices[6 * i + 2]); };
    auto nrm = [&](uint32_t i) {
      return glm::vec3(d.vertices[6 * i + 3], d.vertices[6 * i + 4], d.vertices[6 * i + 5]);
    };
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (size_t v = 0; v < d.vertex_count(); ++v) {
      lo = glm::min(lo, pos(static_cast<uint32_t>(v)));
      hi = glm::max(hi, pos(static_cast<uint32_t>(v)));
      EXPECT_NEAR(glm::length(nrm(static_cast<uint32_t>(v))), 1.f, 1e-5f);
    }
    EXPECT_NEAR(lo.x, -0.5f, 1e-5f);
    EXPECT_NEAR(hi.z, 0.5f, 1e-5f);
    EXPECT_NEAR(hi.y, m == UnitMesh::Plane ? 0.f : 0.5f, 1e-5f);
    for (size_t t = 0; t < d.indices.size(); t += 3) {
      const uint32_t a = d.indices[t], b = d.indices[t + 1], c = d.indices[t + 2];
      ASSERT_LT(std::max({a, b, c}), d.vertex_count());
      const glm::vec3 face = glm::cross(pos(b) - pos(a), pos(c) - pos(a));
      EXPECT_GT(glm::dot(face, nrm(a) + nrm(b) + nrm(c)), 0.f);
      // Solids are convex around their centre: every face looks away from it.
      if (m != UnitMesh::Plane) {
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
  part("arm_l", 0, {1, 0, 0});
  part("hand", 1, {0, -1, 0});
  part("panel", 0, {0, 2, 0});
  m->parts[3].scale = glm::vec3(2.f);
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

TEST(MergedModelTest, RigidPartsAreBakedAtTheirRestPoseIntoOneMesh) {
  const auto m = jointed_model();
  const MergedModel& merged = merged_model(m, moving_parts(*m, nullptr));
  ASSERT_TRUE(merged.rigid);
  ASSERT_EQ(merged.rigid->parts.size(), 1u);
  const ModelPart& one = merged.rigid->parts.front();
  // The body's and the panel's triangles; the limb and its hand draw apart.
  ASSERT_EQ(one.indices.size(), 6u);
  EXPECT_EQ(one.vertices[one.indices[4]].position, glm::vec3(2, 3, 0)) << "panel: body + own offset, scaled 2";
  EXPECT_EQ(one.vertices[one.indices[1]].position, glm::vec3(1, 1, 0));
  // The same merge is made once and shared by every object with that rig.
  EXPECT_EQ(&merged_model(m, moving_parts(*m, nullptr)), &merged);
  // Every part moving: nothing to merge.
  EXPECT_FALSE(merged_model(m, {true, true, true, true}).rigid);
}

}  // namespace
}  // namespace ob
