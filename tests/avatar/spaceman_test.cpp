// Tap-to-move, digging and banking on the demo base, in real frames on its
// navigation mesh.
#include "avatar/demo_fixture.hpp"

#include "core/save_keys.hpp"
#include "avatar/joystick_btn.hpp"
#include "platform/ui.hpp"

namespace ob {
namespace {

// Plays the demo base by taps and buttons and checks where the astronaut goes, what it digs and
// what is banked. A tap passes through the camera to a world point and, if accepted, sets the
// agent's destination; walk() then runs frames and fails on any jump. Deposits and the station act
// on arrival, through the ledger's counters. The ledger's GUI_Check is shared by overlays and the
// joystick, and taps are obeyed only while it is 0.
class SpacemanTest : public test::DemoBase {
 protected:
  void SetUp() override {
    DemoBase::SetUp();
    start_ = astronaut();
  }
  glm::vec3 start_{0};
};

TEST_F(SpacemanTest, TapOnGroundWalksThereAndStopsWithinHalfAUnit) {
  const glm::vec3 target{3, 0, -5};
  tap(target);
  EXPECT_EQ(clicks(), 1);
  // The comparison is flat because the mesh may place the destination at a slightly different
  // height from the tapped point.
  EXPECT_NEAR(flat_distance(agent().destination(), target), 0, 1e-3f);
  EXPECT_TRUE(rig().get_bool("Run"));
  EXPECT_EQ(rig().current_state(), "Run");
  EXPECT_TRUE(obj("destination_marker").active_self());
  EXPECT_NEAR(flat_distance(obj("destination_marker").world_position(), target), 0, 1e-3f);

  walk(4);
  EXPECT_LT(flat_distance(astronaut(), target), 0.5f);
  EXPECT_FALSE(rig().get_bool("Run"));
  EXPECT_EQ(rig().current_state(), "Idle");
  EXPECT_FALSE(obj("destination_marker").active_self());
}

TEST_F(SpacemanTest, TapOnTheRaisedIslandIsRefusedWithAClick) {
  tap({0, 3, 11});  // its walkable top, out of reach of the ground
  // The ray did reach the island, so the refusal comes from the missing path and not from a tap
  // that hit nothing.
  ASSERT_EQ(spaceman().last_hit().object, &obj("island"));
  EXPECT_EQ(clicks(), 1);
  walk(2);
  EXPECT_LT(flat_distance(astronaut(), start_), 1e-3f);
  EXPECT_FALSE(agent().has_path());
  EXPECT_FALSE(obj("destination_marker").active_self());
}

TEST_F(SpacemanTest, TapsAreIgnoredSilentlyWhileAnOverlayIsOpen) {
  press("btn_settings");
  ASSERT_EQ(ledger().GUI_Check, 1);
  tap({3, 0, -5});
  walk(1);
  // No click at all sets this apart from a refused path, which does click.
  EXPECT_EQ(clicks(), 0);
  EXPECT_FALSE(agent().has_path());
  EXPECT_LT(flat_distance(astronaut(), start_), 1e-3f);
}

TEST_F(SpacemanTest, TwoOverlaysCountTwoAndClosingOneStillBlocks) {
  press("btn_settings");
  press("btn_help");
  // GUI_Check is a count and not a switch. With a switch, closing the help panel would free taps
  // while the settings are still open.
  EXPECT_EQ(ledger().GUI_Check, 2);
  press("btn_help_close");
  EXPECT_EQ(ledger().GUI_Check, 1);
  tap({3, 0, -5});
  EXPECT_EQ(clicks(), 0);
  press("btn_settings_close");
  EXPECT_EQ(ledger().GUI_Check, 0);
  tap({3, 0, -5});
  EXPECT_EQ(clicks(), 1);
  EXPECT_TRUE(agent().has_path());
}

TEST_F(SpacemanTest, HoldingTheJoystickBlocksTapsAndLettingGoFreesThem) {
  auto& stick = comp<Joystick>("joystick");
  stick.press(0, 0.5f);
  stick.press(0, 1);  // dragging while held counts once
  EXPECT_EQ(ledger().GUI_Check, 1);
  tap({3, 0, -5});
  EXPECT_EQ(clicks(), 0);
  stick.release();
  // The second release has no press to match. If it were counted, GUI_Check would fall to -1.
  stick.release();
  EXPECT_EQ(ledger().GUI_Check, 0);
  // An up with no down before it (or a joystick hidden while held) never leaves the count off.
  comp<JoystickBTN>("joystick").OnPointerUp();
  EXPECT_EQ(ledger().GUI_Check, 0);
  stick.press(1, 0);
  // A hidden joystick gets no release, so hiding it has to give back the count it holds, or taps
  // would stay blocked.
  obj("joystick").set_active(false);
  EXPECT_EQ(ledger().GUI_Check, 0);
  tap({3, 0, -5});
  EXPECT_EQ(clicks(), 1);
}

TEST_F(SpacemanTest, TapThatHitsNothingWithinAHundredUnitsPlaysNothing) {
  // Raise the rig along its own view line over one ground point: the ray to it
  // is 90 / sin 55 = 110 units long, then 78 / sin 55 = 95.
  const glm::vec3 ground{2, 0, -5};
  // Moves the rig back by height / tan 55 so that the ground point stays on its view line: about
  // 63 units for a height of 90, about 55 for 78. Each tap has to follow the move, since the
  // screen point is worked out from the camera's present place.
  auto place_rig = [&](float height) {
    obj("camera_rig").set_world_position({ground.x, height, ground.z - height / std::tan(glm::radians(55.f))});
  };
  place_rig(90);
  tap(ground);
  EXPECT_EQ(clicks(), 0);
  EXPECT_EQ(spaceman().last_hit().object, nullptr);
  EXPECT_FALSE(agent().has_path());
  place_rig(78);
  tap(ground);
  EXPECT_EQ(clicks(), 1);
  EXPECT_EQ(spaceman().last_hit().object, &obj("ground"));
  // The hit lies at about 95 units, which shows that the reach really extends close to the
  // hundred.
  EXPECT_GT(spaceman().last_hit().distance, 90.f);
}

TEST_F(SpacemanTest, PressOverAWidgetIsNotATapOnTheWorld) {
  // The same ground point is accepted in other tests; what differs here is that the pointer is
  // marked as being over a widget.
  tap_screen(screen_of({3, 0, -5}), /*over_widget=*/true);
  EXPECT_EQ(clicks(), 0);
  EXPECT_FALSE(agent().has_path());
}

TEST_F(SpacemanTest, TapOnAnObjectThatIsNotGroundOnlyClicks) {
  tap_object("station");
  // The click shows that the ray hit something, while the empty path and kind show that the
  // station is neither ground nor deposit.
  EXPECT_EQ(clicks(), 1);
  EXPECT_FALSE(agent().has_path());
  EXPECT_EQ(spaceman().Deposit_S_ID, "");
}

TEST_F(SpacemanTest, GoldTapNamesTheKindAtOnceThenDigsToTheLimit) {
  tap_object("gold");
  EXPECT_EQ(spaceman().Deposit_S_ID, "Gold");  // before it has taken a step
  EXPECT_EQ(clicks(), 1);
  EXPECT_NEAR(flat_distance(agent().destination(), obj("gold_point").world_position()), 0, 1e-3f);
  // Still more than 5 units away, so the kind was set by the tap and not by entering the deposit's
  // volume.
  EXPECT_GT(flat_distance(astronaut(), obj("gold_point").world_position()), 5.f);

  walk(5);
  EXPECT_LT(flat_distance(astronaut(), obj("gold_point").world_position()), 0.5f);
  EXPECT_TRUE(rig().get_bool("Dig"));
  EXPECT_EQ(rig().current_state(), "Dig");
  // The count is taken as a base because the number of digs done by now depends on when the
  // astronaut arrived.
  const int dug = ledger().Gold_S;
  EXPECT_GT(dug, 0);
  walk(1.6);  // two more dig cycles of 0.8 s
  EXPECT_EQ(ledger().Gold_S, dug + 2);
  EXPECT_EQ(comp<Label>("gold_text").text, std::to_string(dug + 2) + " / 15");

  auto& spark = comp<AnimationRig>("gold_red");
  while (ledger().Gold_S < 15 && !HasFatalFailure()) walk(0.8);
  EXPECT_EQ(spark.play_count("Image_Red_Spark"), 0);
  // One more cycle at the full load: the warning plays once and the count stays at 15.
  walk(0.8);
  EXPECT_EQ(ledger().Gold_S, 15);
  EXPECT_EQ(spark.play_count("Image_Red_Spark"), 1);
  EXPECT_EQ(comp<Label>("gold_text").text, "15 / 15");
  // Fifteen digs that added a unit and at least one that was refused make 16.
  EXPECT_GE(comp<AudioSource>("audio_dig").play_count, 16);  // digging goes on
  EXPECT_EQ(ledger().Crystal_S + ledger().Meteorite_S, 0);
}

TEST_F(SpacemanTest, WalkingIntoTheStationBanksTheLoadThroughTheLedger) {
  // The load is put straight into the ledger, so the test covers banking without any digging.
  for (int i = 0; i < 3; ++i) ledger().Add_Crystal_S();
  ledger().Add_Meteorite();
  press("btn_to_station");
  // Pressing the button only starts the walk; the flag has to wait until the station is reached.
  EXPECT_FALSE(ledger().Transfer_of_Deposits);
  walk(5);
  EXPECT_TRUE(ledger().Transfer_of_Deposits);
  // Even one after another, four units at 0.3 s each need 1.2 s.
  walk(1.5);
  EXPECT_EQ(ledger().Crystal_S, 0);
  EXPECT_EQ(ledger().D_Crystal_S, 3);
  EXPECT_EQ(ledger().D_Meteorite_S, 1);
  EXPECT_EQ(store().get_int(level_key(LevelKey::D_Crystal_S, 0)), 3);
  EXPECT_EQ(comp<Label>("d_crystal_text").text, "3");

  tap({0, 0, -4});  // walk away
  walk(4);
  EXPECT_FALSE(ledger().Transfer_of_Deposits);
  // A unit is carried again while the astronaut is away, so there is something that could be
  // banked by mistake.
  ledger().Add_Gold();
  walk(1);
  EXPECT_EQ(ledger().D_Gold_S, 0);  // nothing is banked from afar
}

TEST_F(SpacemanTest, LeavingADepositStopsDiggingButKeepsTheKind) {
  press("btn_to_crystal");
  EXPECT_EQ(spaceman().Deposit_S_ID, "Crystal");
  walk(4);
  EXPECT_EQ(rig().current_state(), "Dig");
  tap({-2, 0, -8});
  walk(3);
  EXPECT_FALSE(rig().get_bool("Dig"));
  EXPECT_NE(rig().current_state(), "Dig");
  EXPECT_EQ(spaceman().Deposit_S_ID, "Crystal");
  // A dig event that arrives after leaving still adds the remembered kind.
  const int before = ledger().Crystal_S;
  // Sends by hand the message a dig animation would send, with the astronaut already away. The
  // unit goes to the crystals because the kind outlives the visit.
  obj("astronaut").send_message("Add_Deposit_S");
  EXPECT_EQ(ledger().Crystal_S, before + 1);
}

TEST_F(SpacemanTest, EnteringADepositVolumeNamesItsKind) {
  press("btn_to_gold");
  EXPECT_EQ(spaceman().Deposit_S_ID, "Gold");
  // Walking into the meteorite volume on foot renames the kind on entry.
  tap(obj("meteorite_point").world_position());
  EXPECT_EQ(spaceman().Deposit_S_ID, "Gold");
  walk(5);
  EXPECT_EQ(spaceman().Deposit_S_ID, "Meteorite");
  walk(1);
  EXPECT_GT(ledger().Meteorite_S, 0);
  // The walk to the gold was replaced before it got there, so naming a kind by button adds nothing
  // by itself.
  EXPECT_EQ(ledger().Gold_S, 0);
}

// Each button walks to the strictly nearer of its two points; a tie goes to point 2.
TEST_F(SpacemanTest, ApproachButtonsTakeTheNearerPointAndATieGoesToPointTwo) {
  struct Case {
    const char* button;
    const char* deposit;  // centre of the pair (a mirror line between the points)
    const char* kind;     // Deposit_S_ID afterwards; the station keeps the old one
  };
  const Case cases[] = {{"btn_to_station", "station", "Gold"},
                        {"btn_to_gold", "gold", "Gold"},
                        {"btn_to_meteorite", "meteorite", "Meteorite"},
                        {"btn_to_crystal", "crystal", "Crystal"}};
  // The station's row needs a kind already set, to show that its button leaves it alone.
  spaceman().Deposit_S_ID = "Gold";
  for (const auto& c : cases) {
    const glm::vec3 centre = obj(c.deposit).world_position();
    const glm::vec3 p1 = obj(std::string(c.deposit) + "_side_1").world_position();
    const glm::vec3 p2 = obj(std::string(c.deposit) + "_side_2").world_position();
    struct Stand {
      float dx;
      glm::vec3 expected;
    };
    // Three units to the left is nearer to point 1, three to the right nearer to point 2, and 0 is
    // the tie.
    for (const Stand s : {Stand{-3, p1}, Stand{3, p2}, Stand{0, p2}}) {
      ASSERT_TRUE(agent().warp({centre.x + s.dx, 0, centre.z - 4.5f}));
      if (s.dx == 0) {
        const glm::vec3 me = astronaut();
        // The distances must be exactly equal. A difference in the last bit would make one point
        // nearer, and the tie would go untested.
        ASSERT_EQ(glm::distance(me, p1), glm::distance(me, p2)) << c.button;
      }
      // Clicks add up over all rows and stands, so each press is measured against the count just
      // before it.
      const int before = clicks();
      press(c.button);
      EXPECT_EQ(clicks(), before + 1) << c.button;
      EXPECT_NEAR(flat_distance(agent().destination(), s.expected), 0, 1e-3f) << c.button << " from dx " << s.dx;
      EXPECT_NEAR(flat_distance(obj("destination_marker").world_position(), s.expected), 0, 1e-3f) << c.button;
      EXPECT_EQ(spaceman().Deposit_S_ID, c.kind) << c.button;
    }
  }
}

TEST_F(SpacemanTest, ButtonsWorkWhileAnOverlayIsOpen) {
  press("btn_help");
  // The open panel has GUI_Check at 1, which stops taps on the world but not the approach buttons.
  press("btn_to_meteorite");
  EXPECT_EQ(clicks(), 1);
  EXPECT_TRUE(agent().has_path());
}

TEST_F(SpacemanTest, RunsAtSixTenthsFromTheDestinationAndStandsAtHalf) {
  agent().speed = 0;  // hold it where it is, so the distance stays what the case sets
  ASSERT_TRUE(agent().warp(astronaut()));  // onto the mesh, where destinations are placed
  struct Case {
    float away;
    bool walking;
  };
  // The cases alternate, so Run and the marker are seen switching both on and off. The edge
  // belongs to standing: 0.5 stands while 0.51 still runs.
  for (const Case c : {Case{0.6f, true}, Case{0.5f, false}, Case{0.51f, true}, Case{0.f, false}}) {
    ASSERT_TRUE(agent().set_destination(astronaut() + glm::vec3(c.away, 0, 0)));
    frames(1);
    EXPECT_EQ(rig().get_bool("Run"), c.walking) << c.away;
    EXPECT_EQ(obj("destination_marker").active_self(), c.walking) << c.away;
  }
}

TEST_F(SpacemanTest, HoverCursorsFollowThePointer) {
  auto& in = engine().input();
  auto cursor = [&] { return engine().ui().cursor().image; };
  EXPECT_EQ(cursor(), "cursor_null");
  in.pointer = screen_of({-8, 0.6f, 7});
  frames(1);
  EXPECT_EQ(cursor(), "cursor_pickaxe");
  // The pointer goes back to bare ground after each object, so both the pickaxe and the hand have
  // to be replaced by the plain cursor.
  in.pointer = screen_of({3, 0, -5});
  frames(1);
  EXPECT_EQ(cursor(), "cursor_null");
  in.pointer = screen_of({8, 1.5f, 8});
  frames(1);
  EXPECT_EQ(cursor(), "cursor_hand");
  EXPECT_EQ(engine().ui().cursor().hotspot, glm::vec2(0, 0));
  in.pointer = screen_of({3, 0, -5});
  frames(1);
  EXPECT_EQ(cursor(), "cursor_null");
}

}  // namespace
}  // namespace ob
