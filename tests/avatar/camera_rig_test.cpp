// The demo's camera rig, its joystick and the settings panel.
#include "avatar/demo_fixture.hpp"

#include "avatar/camera_controller.hpp"
#include "avatar/menu.hpp"
#include "avatar/view_settings.hpp"
#include "platform/ui.hpp"

namespace ob {
namespace {

class CameraRigTest : public test::DemoBase {
 protected:
  glm::vec3 rig_at() { return obj("camera_rig").world_position(); }
  CameraController& rig_component() { return comp<CameraController>("camera_rig"); }
  ViewSettings& view() { return engine().process().get<ViewSettings>(); }
  Joystick& stick() { return comp<Joystick>("joystick"); }
  void reload() {
    load("demo");
    frames(1);
  }
};

TEST_F(CameraRigTest, FirstStartRaisesSpeedAndFullDeflectionMovesThatMuchPerFrame) {
  EXPECT_FLOAT_EQ(view().Speed, 0.3f);
  EXPECT_FLOAT_EQ(comp<Slider>("speed_slider").value, 0.3f);  // the panel shows what the rig uses
  const glm::vec3 before = rig_at();
  stick().press(1, 0);
  frames(10);
  EXPECT_NEAR(rig_at().x - before.x, 3.f, 1e-4f);
  EXPECT_FLOAT_EQ(rig_at().y, before.y);
  EXPECT_FLOAT_EQ(rig_at().z, before.z);
  // Per frame, not per second: the game speed does not change the step.
  engine().process().time_scale = 1.5f;
  frames(10);
  EXPECT_NEAR(rig_at().x - before.x, 6.f, 1e-4f);
  stick().press(-0.5f, 0.5f);
  frames(2);
  EXPECT_NEAR(rig_at().x - before.x, 5.7f, 1e-4f);
  EXPECT_NEAR(rig_at().z - before.z, 0.3f, 1e-4f);
  stick().release();
  frames(5);
  EXPECT_NEAR(rig_at().x - before.x, 5.7f, 1e-4f);
}

TEST_F(CameraRigTest, SpeedSetBelowATenthIsRaisedAtTheNextLoadAndAboveItIsKept) {
  struct Case {
    float slider;
    float after_reload;
  };
  for (const Case c : {Case{0.05f, 0.3f}, Case{0.1f, 0.1f}, Case{0.8f, 0.8f}}) {
    comp<Slider>("speed_slider").set_value(c.slider);
    EXPECT_FLOAT_EQ(view().Speed, c.slider);
    reload();
    EXPECT_FLOAT_EQ(view().Speed, c.after_reload) << c.slider;
    EXPECT_FLOAT_EQ(comp<Slider>("speed_slider").value, c.after_reload) << c.slider;
  }
}

TEST_F(CameraRigTest, PanningStaysInsideTheRectangle) {
  // The demo's z bounds: Min_Z 10 is the upper one, Max_Z -20 the lower one.
  struct Case {
    float h, v;
    int axis;
    float held_at;
  };
  for (const Case c : {Case{1, 0, 0, 15}, Case{-1, 0, 0, -15}, Case{0, 1, 2, 10}, Case{0, -1, 2, -20}}) {
    stick().press(c.h, c.v);
    seconds(3);  // 180 steps of 0.3: far past every edge
    EXPECT_FLOAT_EQ(rig_at()[c.axis], c.held_at) << c.h << "," << c.v;
    EXPECT_FLOAT_EQ(rig_at().y, 14.f);
    stick().release();
  }
}

TEST_F(CameraRigTest, GoToSpacemanPlacesTheRigUnclampedAndPanningBringsItBack) {
  ASSERT_TRUE(agent().warp({4, 0, 7}));
  press("btn_cam_spaceman");
  EXPECT_FLOAT_EQ(rig_at().x, 4.f);
  EXPECT_FLOAT_EQ(rig_at().z, 4.f);
  EXPECT_FLOAT_EQ(rig_at().y, 14.f);
  EXPECT_EQ(comp<AudioSource>("audio_ui_click").play_count, 1);

  ASSERT_TRUE(agent().warp({17, 0, -18.5f}));
  const glm::vec3 me = astronaut();
  press("btn_cam_spaceman");
  EXPECT_FLOAT_EQ(rig_at().x, me.x);
  EXPECT_FLOAT_EQ(rig_at().z, me.z - 3);
  ASSERT_GT(rig_at().x, 15.f);   // past Max_X
  ASSERT_LT(rig_at().z, -20.f);  // past the lower z bound
  frames(3);
  EXPECT_FLOAT_EQ(rig_at().x, me.x);  // nothing clamps while the joystick rests
  stick().press(0.01f, 0);
  frames(1);
  EXPECT_FLOAT_EQ(rig_at().x, 15.f);
  EXPECT_FLOAT_EQ(rig_at().z, -20.f);
}

TEST_F(CameraRigTest, MiniButtonPutsTheRigAtItsSpot) {
  press("btn_cam_station");
  EXPECT_EQ(rig_at(), glm::vec3(8, 14, -4));
  EXPECT_EQ(comp<AudioSource>("audio_ui_click").play_count, 1);
}

TEST_F(CameraRigTest, MuteHoldsAcrossSceneLoadsUntilSwitchedBack) {
  EXPECT_EQ(comp<Label>("audio_text").text, "ON");
  EXPECT_FLOAT_EQ(engine().process().listener_volume, 1.f);
  press("btn_settings");
  press("sound_button");
  EXPECT_TRUE(view().Mute);
  EXPECT_EQ(comp<Image>("sound_button").sprite, "sound_off");
  EXPECT_EQ(comp<Label>("audio_text").text, "OFF");
  EXPECT_FLOAT_EQ(engine().process().listener_volume, 0.f);

  reload();
  EXPECT_EQ(comp<Image>("sound_button").sprite, "sound_off");
  EXPECT_EQ(comp<Label>("audio_text").text, "OFF");
  EXPECT_FLOAT_EQ(engine().process().listener_volume, 0.f);

  comp<Menu>("menu").Change_Audio();
  EXPECT_FALSE(view().Mute);
  EXPECT_EQ(comp<Image>("sound_button").sprite, "sound_on");
  EXPECT_EQ(comp<Label>("audio_text").text, "ON");
  EXPECT_FLOAT_EQ(engine().process().listener_volume, 1.f);
}

// Bounds given against the designer's convention show the clamping order: the
// second test of each axis wins.
class CrossedBoundsTest : public test::EngineFixture {};

TEST_F(CrossedBoundsTest, TheLaterTestOfEachAxisWins) {
  load_text(R"({"objects":[
    {"id":"rig","position":[0,10,0],"components":[{"type":"CameraController",
      "fields":{"Min_X":5,"Max_X":-5,"Min_Z":-5,"Max_Z":5}}]}]})");
  frames(1);
  engine().input().joystick_h = 0.1f;
  frames(1);
  const glm::vec3 p = obj("rig").world_position();
  EXPECT_FLOAT_EQ(p.x, -5.f);  // raised to Min_X 5, then lowered to Max_X -5
  EXPECT_FLOAT_EQ(p.z, 5.f);   // lowered to Min_Z -5, then raised to Max_Z 5
  EXPECT_FLOAT_EQ(p.y, 10.f);
}

}  // namespace
}  // namespace ob
