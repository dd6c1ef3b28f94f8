// Gates: points, the opening, and the way through on the navigation mesh.
#include "progression_fixture.hpp"

#include "platform/nav_scene.hpp"
#include "progression/gate_1.hpp"
#include "progression/gate_point.hpp"
#include "progression/gates.hpp"

namespace ob {
namespace {

// Drives the gates scene on a clock: three points fall due at one, two and three seconds, the last
// starts the opening, and two seconds later the level rises, the gate's components go and the way
// through is complete. The tests then bend that course with other point counts, points during or
// after the opening, reloads and switched-off points. SetUp has already run one frame, which tests
// that count frames must include.
const glm::vec3 kBehindTheGate{0, 0, 12};

class GatesTest : public test::ProgressionFixture {
 protected:
  void SetUp() override {
    load("gates");
    frames(1);
  }
  // Null once the gate has opened, because its Gates component is removed by then; fetch it anew
  // rather than keeping the pointer across frames.
  Gates* gate() { return obj("gate").get<Gates>(); }
  PathStatus path_through() {
    NavPath path;
    return comp<NavAgent>("astronaut").calculate_path(kBehindTheGate, path);
  }
};

TEST_F(GatesTest, ThirdPointOpensTheGateAndTwoSecondsLaterTheWayIsFree) {
  EXPECT_EQ(path_through(), PathStatus::Partial);
  auto& astronaut = comp<NavAgent>("astronaut");
  ASSERT_TRUE(astronaut.set_destination(kBehindTheGate));
  seconds(1);
  EXPECT_EQ(gate()->Point_S, 1);
  seconds(1);
  EXPECT_EQ(gate()->Point_S, 2);
  EXPECT_EQ(comp<AnimationRig>("gate").play_count("Open_Gates"), 0);

  seconds(1);  // the third point opens instead of counting
  EXPECT_EQ(gate()->Point_S, 2);
  EXPECT_EQ(comp<AnimationRig>("gate").current_state(), "Open_Gates");
  EXPECT_EQ(plays("gate"), 1);
  const glm::vec3 cam = obj("cam").world_position();
  EXPECT_FLOAT_EQ(cam.x, 2);
  EXPECT_FLOAT_EQ(cam.y, 30);  // keeps its height
  EXPECT_FLOAT_EQ(cam.z, -10);
  EXPECT_EQ(ledger().local_Level, 0);
  EXPECT_EQ(path_through(), PathStatus::Partial);
  // Meanwhile the astronaut walked as far as the closed gate allows.
  const glm::vec3 stopped = obj("astronaut").world_position();
  EXPECT_LT(stopped.z, 5.f);
  EXPECT_GT(stopped.z, 2.5f);

  seconds(2);
  EXPECT_EQ(ledger().local_Level, 1);
  EXPECT_EQ(gate(), nullptr);
  EXPECT_EQ(obj("gate").get<AnimationRig>(), nullptr);
  EXPECT_FALSE(gone("gate"));  // the gate itself stays where the animation left it
  EXPECT_TRUE(gone("gate_block"));
  EXPECT_EQ(path_through(), PathStatus::Complete);

  // The first walk ended short of the closed gate, so the agent needs a new order now that the
  // path is complete.
  ASSERT_TRUE(astronaut.set_destination(kBehindTheGate));
  seconds(6);
  EXPECT_LT(glm::distance(obj("astronaut").world_position(), kBehindTheGate), 0.5f);
}

TEST_F(GatesTest, ShopBehindTheGateAnswersWithTheBannerUntilTheGateHasOpened) {
  const char* closed = "You can't do that yet, the gates are closed!";
  tap("shop_gated");
  EXPECT_TRUE(active("banner"));
  EXPECT_TRUE(active("banner_camera"));
  EXPECT_EQ(text("banner"), closed);
  EXPECT_FALSE(active("panel_gated"));
  seconds(3.5);  // the gate is opening, the banner has gone
  ASSERT_EQ(comp<AnimationRig>("gate").play_count("Open_Gates"), 1);
  EXPECT_FALSE(active("banner"));

  tap("shop_gated");  // during the opening the old level still holds
  EXPECT_TRUE(active("banner"));
  EXPECT_FALSE(active("panel_gated"));
  EXPECT_EQ(plays("error_audio"), 2);

  // The opening ends about five seconds after the start, and 3.5 + 2.1 = 5.6 puts the next tap
  // behind it.
  seconds(2.1);
  ASSERT_EQ(ledger().local_Level, 1);
  tap("shop_gated");
  EXPECT_TRUE(active("panel_gated"));
  EXPECT_EQ(text("panel_gated_gold"), "7");
  EXPECT_EQ(plays("error_audio"), 2);
}

TEST_F(GatesTest, PointsNeededFollowNeedPointS) {
  struct Case {
    int need;
    int opens_on;  // the point that starts the opening
  };
  for (const Case c : {Case{3, 3}, Case{2, 2}, Case{1, 1}, Case{0, 1}, Case{-4, 1}}) {
    load("gates");
    // Switched off before the first frame, so no timed point mixes with the calls made below.
    for (const char* p : {"point_1", "point_2", "point_3"}) obj(p).get<Gate_Point>()->set_enabled(false);
    gate()->Need_Point_S = c.need;
    frames(1);
    for (int i = 1; i <= c.opens_on; ++i) {
      EXPECT_EQ(comp<AnimationRig>("gate").play_count("Open_Gates"), 0) << c.need << " point " << i;
      gate()->Add_Point();
    }
    EXPECT_EQ(comp<AnimationRig>("gate").play_count("Open_Gates"), 1) << c.need;
    // The opening point is not counted: with a need of 3, two calls raise Point_S to 2 and the
    // third opens, leaving 2. Needs of 0 and -4 behave like 1 and leave 0.
    EXPECT_EQ(gate()->Point_S, c.opens_on - 1) << c.need;
    seconds(2);
    EXPECT_EQ(ledger().local_Level, 1) << c.need;
  }
}

TEST_F(GatesTest, PointsDuringTheOpeningRaiseTheLevelOnlyOnce) {
  seconds(3);  // opening began
  gate()->Add_Point();  // another opening routine beside the first
  frames(30);
  gate()->Add_Point();
  EXPECT_EQ(comp<AnimationRig>("gate").play_count("Open_Gates"), 3);
  EXPECT_EQ(plays("gate"), 3);
  seconds(3);
  EXPECT_EQ(ledger().local_Level, 1);
  // No opening routine may be left waiting once the gate is gone, however many points came during
  // the opening.
  EXPECT_EQ(world().scheduler().live_count(), 0u);
}

TEST_F(GatesTest, TwoPointsInTheSameFrameRaiseTheLevelOnce) {
  // One short of the need of 3, so either call is enough to start the opening.
  gate()->Point_S = 2;
  gate()->Add_Point();
  gate()->Add_Point();
  seconds(2);
  EXPECT_EQ(ledger().local_Level, 1);
}

TEST_F(GatesTest, PointAfterTheOpeningReachesNoGate) {
  load("gates");
  // Set before the reloaded scene's first frame, so the third point waits ten seconds; it falls
  // due long after the gate is gone and must change nothing.
  comp<Gate_Point>("point_3").Timer = 10;
  gate()->Need_Point_S = 2;
  seconds(5);  // points at 1 and 2 s, open from 4 s
  ASSERT_EQ(gate(), nullptr);
  EXPECT_EQ(ledger().local_Level, 1);
  EXPECT_FALSE(comp<Gate_Point>("point_3").given());
  seconds(6);
  EXPECT_TRUE(comp<Gate_Point>("point_3").given());
  EXPECT_EQ(ledger().local_Level, 1);
}

TEST_F(GatesTest, EveryLoadStartsClosedAndOpensAgain) {
  seconds(6);
  ASSERT_EQ(ledger().local_Level, 1);
  ledger().Restart();
  frames(1);
  ASSERT_NE(gate(), nullptr);
  EXPECT_EQ(gate()->Point_S, 0);
  EXPECT_EQ(ledger().local_Level, 0);
  EXPECT_EQ(path_through(), PathStatus::Partial);
  seconds(6);
  EXPECT_EQ(ledger().local_Level, 1);
  EXPECT_EQ(plays("gate"), 1);
  EXPECT_EQ(path_through(), PathStatus::Complete);
}

TEST_F(GatesTest, GatePointSwitchedOffDuringItsWaitStillGivesOnePoint) {
  // With the frame from SetUp this makes 30 frames, half a second at 60 a second. An inactive
  // object's wait stands still, so about 30 frames remain when it is switched on again: 29 are too
  // few, 31 are enough.
  frames(29);  // 0.5 s into point_1's second
  obj("point_1").set_active(false);
  seconds(4);
  EXPECT_EQ(gate()->Point_S, 2);  // points 2 and 3 only
  obj("point_1").set_active(true);
  frames(29);
  EXPECT_EQ(gate()->Point_S, 2);
  frames(2);  // the half second that was left
  EXPECT_EQ(comp<AnimationRig>("gate").play_count("Open_Gates"), 1);
  // Disabling the component does not end its wait, so it must not start a second one.
  auto& p = comp<Gate_Point>("point_1");
  EXPECT_TRUE(p.given());
  p.set_enabled(false);
  p.set_enabled(true);
  seconds(3);
  EXPECT_EQ(ledger().local_Level, 1);
}

TEST_F(GatesTest, ComponentDisabledDuringTheWaitGivesItsPointOnce) {
  auto& p = comp<Gate_Point>("point_1");
  p.set_enabled(false);
  p.set_enabled(true);
  seconds(1.5);
  // A second wait begun by the re-enabling would also have run out by now and made this 2.
  EXPECT_EQ(gate()->Point_S, 1);
}

TEST_F(GatesTest, SelfRemovingObjectGoesThreeAndAHalfSecondsAfterEachActivation) {
  load_text(R"({"objects":[{"id":"sign","active":false,"components":[{"type":"Gate_1"}]}]})");
  seconds(5);
  EXPECT_FALSE(gone("sign"));  // never active yet
  obj("sign").set_active(true);
  // The five inactive seconds did not count; the time runs from the activation, and 3.4 and 3.6
  // seconds bracket its end.
  seconds(3.4);
  EXPECT_FALSE(gone("sign"));
  seconds(0.2);
  EXPECT_TRUE(gone("sign"));
}

}  // namespace
}  // namespace ob
