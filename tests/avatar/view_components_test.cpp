// The orbit camera, the shake, the billboards and the two-camera switch.
#include "support/engine_fixture.hpp"

#include "avatar/angar_camera.hpp"
#include "avatar/shake.hpp"
#include "avatar/svitch_scene.hpp"
#include "platform/input.hpp"

#include <glm/gtc/quaternion.hpp>

namespace ob {
namespace {

// Compares by straight-line distance instead of axis by axis; a distance of exactly eps fails.
void expect_near(glm::vec3 a, glm::vec3 b, float eps, const char* what) {
  EXPECT_LT(glm::distance(a, b), eps) << what << ": (" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                      << b.y << ", " << b.z << ")";
}

TEST(AngarCameraClamp, WrapsOnceByAFullTurnThenClamps) {
  struct Case {
    float angle, expected;
  };
  // Wrapping needs an angle beyond the full turn: 370 becomes 10, but 360 stays 360 and is cut to
  // 80, where a wrap to 0 would have passed unclamped.
  for (const Case c : {Case{370, 10}, Case{-370, -10}, Case{30, 30}, Case{100, 80}, Case{-30, -20}, Case{360, 80},
                       Case{-730, -20} /* one wrap only: -370 */, Case{725, 80} /* 365 */})
    EXPECT_FLOAT_EQ(AngarCamera::ClampAngle(c.angle, -20, 80), c.expected) << c.angle;
}

class AngarCameraTest : public test::EngineFixture {
 protected:
  // The orbit's own rotation gives the starting angles, x as pitch -10 and y as yaw 30. One frame
  // runs so that the camera is placed before a test begins.
  void SetUp() override {
    load_text(R"({"objects":[
      {"id":"target","position":[1,2,3]},
      {"id":"orbit","rotation":[-10,30,0],"components":[{"type":"AngarCamera","fields":{"target":"#target"}}]}]})");
    frames(1);
  }
  AngarCamera& cam() { return comp<AngarCamera>("orbit"); }
  // Where the orbit puts the camera for the current angles and distance.
  glm::vec3 expected_position() {
    // The offset points straight back along z, is turned by pitch and yaw, then moved to the
    // target. With both angles 0 and distance 2 the camera would stand at (1, 2, 1).
    return euler_degrees({cam().pitch(), cam().yaw(), 0}) * glm::vec3(0, 0, -cam().current_distance()) +
           obj("target").world_position();
  }
  // Sets all three axes on each call, so nothing is left from the call before. The button is not
  // touched: fire1_held stays as the test set it.
  void frame_with(float mouse_x, float mouse_y, float scroll) {
    InputState& in = engine().input();
    in.mouse_x = mouse_x;
    in.mouse_y = mouse_y;
    in.scroll = scroll;
    frames(1);
  }
};

TEST_F(AngarCameraTest, StartsFromItsOwnAnglesAtDistanceTwoFacingTheTarget) {
  EXPECT_NEAR(cam().yaw(), 30.f, 1e-3f);
  EXPECT_NEAR(cam().pitch(), -10.f, 1e-3f);  // tilted up, not read as 350 and clamped to 80
  EXPECT_FLOAT_EQ(cam().current_distance(), 2.f);
  expect_near(obj("orbit").world_position(), expected_position(), 1e-4f, "position");
  const glm::vec3 to_target = glm::normalize(obj("target").world_position() - obj("orbit").world_position());
  expect_near(obj("orbit").forward(), to_target, 1e-4f, "forward");
}

TEST_F(AngarCameraTest, ScrollZoomsWithinItsLimits) {
  // Five units of distance per unit of scroll: 0.1 takes 2 to 1.5, 0.5 would take that to -1 and
  // is held at 0.5, and -10 would reach 50.5 and is held at 15.
  frame_with(0, 0, 0.1f);
  EXPECT_FLOAT_EQ(cam().current_distance(), 1.5f);
  frame_with(0, 0, 0.5f);
  EXPECT_FLOAT_EQ(cam().current_distance(), 0.5f);
  frame_with(0, 0, 0.01f);
  EXPECT_FLOAT_EQ(cam().current_distance(), 0.5f);  // no closer
  frame_with(0, 0, -10);
  EXPECT_FLOAT_EQ(cam().current_distance(), 15.f);
  expect_near(obj("orbit").world_position(), expected_position(), 1e-3f, "after zoom");
}

TEST_F(AngarCameraTest, DragsTurnOnlyWhileTheButtonIsHeldAndYawScalesWithDistance) {
  frame_with(1, 1, 0);  // no button: nothing turns
  EXPECT_NEAR(cam().yaw(), 30.f, 1e-3f);
  EXPECT_NEAR(cam().pitch(), -10.f, 1e-3f);

  engine().input().fire1_held = true;
  frame_with(1, 0.5f, 0);  // at distance 2
  EXPECT_TRUE(cam().rotating());
  // 1 x 120 x 2 x 0.02 = 4.8 gives yaw 34.8. Pitch leaves the distance out and runs against the
  // mouse: -10 - 1.2 = -11.2.
  EXPECT_NEAR(cam().yaw(), 30.f + 120 * 2 * 0.02f, 1e-3f);
  EXPECT_NEAR(cam().pitch(), -10.f - 0.5f * 120 * 0.02f, 1e-3f);
  // Zooming gets a frame without mouse movement, so that the next drag is measured at distance 3
  // alone: 34.8 + 7.2 = 42.
  frame_with(0, 0, -0.2f);  // now at distance 3
  frame_with(1, 0, 0);
  EXPECT_NEAR(cam().yaw(), 30.f + 120 * 2 * 0.02f + 120 * 3 * 0.02f, 1e-3f);
  // The step is 240 degrees, from -11.2 to 228.8. That is under a full turn, so no wrap comes
  // before the clamp to 80.
  frame_with(0, -100, 0);  // pitch runs into its upper limit
  EXPECT_FLOAT_EQ(cam().pitch(), 80.f);
  expect_near(obj("orbit").world_position(), expected_position(), 1e-3f, "while dragging");

  engine().input().fire1_held = false;
  frame_with(1, 1, 0);
  EXPECT_FALSE(cam().rotating());
  EXPECT_FLOAT_EQ(cam().pitch(), 80.f);
}

TEST_F(AngarCameraTest, FollowsAMovingTargetEveryFrame) {
  obj("target").set_world_position({-4, 0, 9});
  frames(1);
  expect_near(obj("orbit").world_position(), expected_position(), 1e-4f, "after the target moved");
}

class ShakeTest : public test::EngineFixture {
 protected:
  void SetUp() override {
    // cam hangs under a rig at x 10, so its local and world positions differ and a mix-up of the
    // two would show. shaker names cam as its target, self names none.
    load_text(R"({"objects":[
      {"id":"rig","position":[10,0,0]},
      {"id":"cam","parent":"rig","position":[0,5,-2]},
      {"id":"shaker","components":[{"type":"Shake","fields":{"camTransform":"#cam","shakeDuration":1}}]},
      {"id":"self","position":[1,1,1],"components":[{"type":"Shake","fields":{"shakeDuration":0.5,"decreaseFactor":2}}]}]})");
  }
  glm::vec3 local(const char* id) { return obj(id).transform.position; }
};

TEST_F(ShakeTest, JittersAroundTheRestPositionThenRestsThere) {
  const glm::vec3 rest{0, 5, -2};
  bool moved = false;
  // Each offset is measured from the rest position, so jitter that added up from frame to frame
  // could break the 0.7 bound.
  for (int i = 0; i < 59; ++i) {
    frames(1);
    const float off = glm::distance(local("cam"), rest);
    EXPECT_LE(off, 0.7f + 1e-5f);
    moved = moved || off > 1e-3f;
  }
  EXPECT_TRUE(moved);
  frames(3);  // the 60th step may leave a rounding crumb of duration; then it rests
  EXPECT_EQ(local("cam"), rest);
  EXPECT_FLOAT_EQ(comp<Shake>("shaker").shakeDuration, 0.f);
  EXPECT_EQ(local("shaker"), glm::vec3(0));  // the shaker itself never moves
}

TEST_F(ShakeTest, WithoutATargetShakesItsOwnObjectAndDecreaseFactorShortensIt) {
  frames(1);
  EXPECT_NE(local("self"), glm::vec3(1, 1, 1));
  // Seventeen frames in all use 17 / 60 x 2 = 0.57 of duration, a little over the 0.5 given.
  frames(16);  // 0.25 s of game time at factor 2 uses up 0.5 of duration (plus rounding)
  EXPECT_EQ(local("self"), glm::vec3(1, 1, 1));
}

TEST_F(ShakeTest, EachActivationTakesTheRestPositionAgain) {
  seconds(1.1);
  obj("shaker").set_active(false);
  // Moved while the shaker is off and its first shake is over, so the new rest position can only
  // come from the activation below.
  obj("cam").transform.position = {3, 3, 3};
  comp<Shake>("shaker").shakeDuration = 0.2f;
  obj("shaker").set_active(true);
  frames(1);
  EXPECT_LE(glm::distance(local("cam"), glm::vec3(3, 3, 3)), 0.7f + 1e-5f);
  seconds(0.3);
  EXPECT_EQ(local("cam"), glm::vec3(3, 3, 3));
}

class BillboardTest : public test::EngineFixture {
 protected:
  void SetUp() override {
    load_text(R"({"objects":[
      {"id":"camera","position":[5,5,5]},
      {"id":"fixed","rotation":[10,20,30],"components":[{"type":"toCamera","fields":{"Camera":"#camera"}}]},
      {"id":"facing","position":[0,0,0],"components":[{"type":"toCameraUpdate","fields":{"Camera":"#camera"}}]}]})");
    frames(1);
  }
};

TEST_F(BillboardTest, FixedBillboardTakesItsSetAngleWhateverTheCamera) {
  const glm::quat want = euler_degrees({-43.654f, -168.828f, 0.348f});
  // A quaternion and its negative are the same rotation, hence the absolute value of the dot
  // product; 1 means equal.
  EXPECT_NEAR(std::abs(glm::dot(glm::quat(obj("fixed").world_rotation()), want)), 1.f, 1e-5f);
  obj("camera").set_world_position({-9, 1, 0});
  frames(2);
  EXPECT_NEAR(std::abs(glm::dot(glm::quat(obj("fixed").world_rotation()), want)), 1.f, 1e-5f);
}

TEST_F(BillboardTest, UpdatingBillboardKeepsFacingTheCameraUpright) {
  // The billboard stands at the origin, so the direction to the camera is just its normalized
  // position. None of the points lies straight above or below, where upright would be undefined.
  for (const glm::vec3 cam : {glm::vec3(5, 5, 5), glm::vec3(-3, 1, 7), glm::vec3(0, -2, -6)}) {
    obj("camera").set_world_position(cam);
    frames(1);
    expect_near(obj("facing").forward(), glm::normalize(cam), 1e-4f, "forward");
    const glm::vec3 right = obj("facing").world_rotation() * glm::vec3(1, 0, 0);
    EXPECT_NEAR(right.y, 0.f, 1e-4f);  // no roll
  }
}

class SwitchTest : public test::EngineFixture {
 protected:
  void SetUp() override {
    load_text(R"({"objects":[
      {"id":"cam_1"}, {"id":"cam_2","active":false}, {"id":"a"}, {"id":"b"},
      {"id":"switch","components":[{"type":"Svitch_Scene","fields":{"Cam_1":"#cam_1","Cam_2":"#cam_2","OBJ":["#a","#b"]}}]}]})");
    frames(1);
  }
  void expect_first(bool first, int index) {
    EXPECT_EQ(obj("cam_1").active_self(), first);
    EXPECT_EQ(obj("cam_2").active_self(), !first);
    EXPECT_EQ(obj("a").active_self(), first);
    EXPECT_EQ(obj("b").active_self(), first);
    EXPECT_EQ(comp<Svitch_Scene>("switch").Index, index);
  }
};

TEST_F(SwitchTest, PressedTwiceReturnsToTheFirstCameraWithItsObjects) {
  auto& s = comp<Svitch_Scene>("switch");
  s.Shitch();
  expect_first(false, 777);
  s.Shitch();
  expect_first(true, 0);
}

TEST_F(SwitchTest, AnyNonZeroIndexMeansTheSecondCameraIsOn) {
  auto& s = comp<Svitch_Scene>("switch");
  // cam_1 is in fact still on here. The choice rests on Index alone, so 5 leads back to the first
  // camera just as 777 does.
  s.Index = 5;
  s.Shitch();
  expect_first(true, 0);
}

}  // namespace
}  // namespace ob
