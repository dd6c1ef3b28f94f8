// Spinners, the drifting ship, the self-destruct timer and the switch-off.
#include "support/engine_fixture.hpp"

#include "decor/rotate.hpp"

#include <nlohmann/json.hpp>
#include <glm/gtc/quaternion.hpp>

namespace ob {
namespace {

// Angle in degrees between two orientations (atan2 keeps small angles exact).
float degrees_between(const glm::quat& a, const glm::quat& b) {
  // q and -q are the same orientation, so abs on w picks the shorter turn and keeps the result
  // within 0 to 180 degrees. It has no sign and no axis, which is why some tests also compare
  // whole orientations.
  const glm::quat d = glm::inverse(a) * b;
  return glm::degrees(2.f * std::atan2(glm::length(glm::vec3(d.x, d.y, d.z)), std::abs(d.w)));
}

class SpinnerTest : public test::EngineFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void spinner(float x, float y, float z) {
    // The quarter turn about y makes the object's own x and z axes differ from the world's, so
    // turning about the wrong ones shows.
    load_text(std::string(R"({"objects":[{"id":"s","rotation":[0,90,0],"components":[{"type":")") + GetParam() +
              R"(","fields":{"X":)" + std::to_string(x) + R"(,"Y":)" + std::to_string(y) + R"(,"Z":)" +
              std::to_string(z) + "}}]}]}");
    start_ = obj("s").transform.rotation;
  }
  void frames_of(int n, float dt) {
    for (int i = 0; i < n; ++i) engine().frame(dt);
  }
  float turned() { return degrees_between(start_, obj("s").transform.rotation); }
  glm::quat start_{1, 0, 0, 0};
};

// X and Y are degrees per frame: 20 frames at X = 1 turn 20, and 20 frames three times as long add
// only 20 more.
TEST_P(SpinnerTest, XAndYTurnPerFrameWhateverTheFrameRate) {
  spinner(1, 0, 0);
  frames_of(20, 1.f / 60);
  EXPECT_NEAR(turned(), 20.f, 1e-2f);
  frames_of(20, 1.f / 20);  // slower frames, the same step each
  EXPECT_NEAR(turned(), 40.f, 1e-2f);
  // About its own x axis: it was turned 90 degrees about y, so world z.
  const glm::quat about_own_x = start_ * glm::angleAxis(glm::radians(40.f), glm::vec3(1, 0, 0));
  // With `start_` on the left the turn is about the object's own axis; the other order would turn
  // it about world x.
  EXPECT_NEAR(degrees_between(obj("s").transform.rotation, about_own_x), 0.f, 0.01f);

  spinner(0, 2, 0);
  // The time scale must not matter either: 10 frames of 2 degrees make 20, where scaled time would
  // give 30.
  engine().process().time_scale = 1.5f;
  frames_of(10, 1.f / 60);
  engine().process().time_scale = 1.f;
  EXPECT_NEAR(turned(), 20.f, 1e-2f);
}

// Z is degrees per second: 60 frames of 1/60 s at scale 1.5 turn 90 * 1.5 = 135, still under the
// 180 that `turned` can report.
TEST_P(SpinnerTest, ZTurnsPerSecondOfGameTime) {
  struct Case {
    float scale, expected;
  };
  for (const Case c : {Case{1.f, 90.f}, Case{1.5f, 135.f}}) {
    spinner(0, 0, 90);
    engine().process().time_scale = c.scale;
    frames_of(60, 1.f / 60);  // one second of real time
    EXPECT_NEAR(turned(), c.expected, 0.05f) << c.scale;
    const glm::quat about_own_z = start_ * glm::angleAxis(glm::radians(c.expected), glm::vec3(0, 0, 1));
    EXPECT_NEAR(degrees_between(obj("s").transform.rotation, about_own_z), 0.f, 0.01f) << c.scale;
  }
  engine().process().time_scale = 1.f;
  spinner(0, 0, 90);
  frames_of(15, 1.f / 15);  // one second in coarse frames
  EXPECT_NEAR(turned(), 90.f, 0.05f);
}

TEST_P(SpinnerTest, AllZeroLeavesItStill) {
  spinner(0, 0, 0);
  frames_of(30, 1.f / 60);
  EXPECT_EQ(obj("s").transform.rotation, start_);
}

TEST_P(SpinnerTest, DrillsSetZWhileItRuns) {
  spinner(0, 0, 0);
  frames_of(10, 1.f / 60);
  EXPECT_FLOAT_EQ(turned(), 0.f);
  // The component is known only by its type name here, so Z is reached through its field
  // description.
  const FieldInfo* z = obj("s").get(GetParam())->type().field("Z");
  ASSERT_NE(z, nullptr);
  struct NoRefs : RefResolver {
    GameObject* object(std::string_view) const override { return nullptr; }
  } none;
  // A false result means the value was taken. -350 degrees a second over 6/60 s is -35, which
  // `turned` reports as 35.
  ASSERT_FALSE(read_field(*z, *obj("s").get(GetParam()), Json(-350), none));
  frames_of(6, 1.f / 60);
  EXPECT_NEAR(turned(), 35.f, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(BothSpinners, SpinnerTest, ::testing::Values("Rotate", "Rotate_2"));

class ShipTest : public test::EngineFixture {};

// The ship moves by (0, 1, -1) a second: 2 s take it from (1, 2, 3) to (1, 4, 1), and 3 s more to
// (1, 7, -2). It starts rotated, so a move along its own axes would miss these points.
TEST_F(ShipTest, ClimbsAndDriftsAlongWorldAxesInGameTime) {
  load_text(R"({"objects":[
    {"id":"ship","position":[1,2,3],"rotation":[30,70,10],"components":[{"type":"SpaceShip"}]},
    {"id":"parked","active":false,"position":[0,0,0],"components":[{"type":"SpaceShip"}]}]})");
  const glm::quat facing = obj("ship").world_rotation();
  seconds(2);
  EXPECT_LT(glm::distance(obj("ship").world_position(), glm::vec3(1, 4, 1)), 1e-3f);
  EXPECT_EQ(obj("ship").world_rotation(), facing);  // never turns
  EXPECT_EQ(obj("parked").world_position(), glm::vec3(0));

  engine().process().time_scale = 1.5f;
  seconds(2);  // three seconds of game time
  engine().process().time_scale = 1.f;
  EXPECT_LT(glm::distance(obj("ship").world_position(), glm::vec3(1, 7, -2)), 1e-3f);
}

class LifetimeTest : public test::EngineFixture {};

TEST_F(LifetimeTest, DestroysItsObjectAfterTheTimeFromItsFirstRun) {
  load_text(R"({"objects":[
    {"id":"now","components":[{"type":"Destroy_sceneObject","fields":{"Destroy_Time":1.5}}]},
    {"id":"later","active":false,"components":[{"type":"Destroy_sceneObject","fields":{"Destroy_Time":1}}]},
    {"id":"child","parent":"now"}]})");
  seconds(1.4);
  EXPECT_NE(world().find_id("now"), nullptr);
  seconds(0.2);
  EXPECT_EQ(world().find_id("now"), nullptr);
  EXPECT_EQ(world().find_id("child"), nullptr);  // with its children

  // Some 3.6 s will have passed by the next check, well over its time of 1 s, so only a count from
  // activation keeps it alive.
  seconds(2);
  ASSERT_NE(world().find_id("later"), nullptr);  // an inactive object's timer has not begun
  obj("later").set_active(true);
  seconds(0.9);
  EXPECT_NE(world().find_id("later"), nullptr);
  seconds(0.2);
  EXPECT_EQ(world().find_id("later"), nullptr);
}

TEST_F(LifetimeTest, SwitchOffActsOnEveryActivation) {
  load_text(R"({"objects":[
    {"id":"panel","components":[{"type":"Disable_inStart","fields":{"Object_S":"#hint"}}]},
    {"id":"hint"}]})");
  frames(1);
  EXPECT_FALSE(obj("hint").active_self());
  obj("hint").set_active(true);
  frames(3);
  EXPECT_TRUE(obj("hint").active_self());  // nothing switches it off in between
  // Off and on with no frame between: the switch-off happens inside the activation. The second
  // round below shows that it is not a one-time act.
  obj("panel").set_active(false);
  obj("panel").set_active(true);
  EXPECT_FALSE(obj("hint").active_self());
  obj("hint").set_active(true);
  obj("panel").set_active(false);
  obj("panel").set_active(true);
  EXPECT_FALSE(obj("hint").active_self());
}

}  // namespace
}  // namespace ob
