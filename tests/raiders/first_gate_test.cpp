// Past the first gate of the shipped first level: the ground beside the first
// bridge, where a dead spot of the mesh once stopped the astronaut and the raider
// for good.
#include "support/engine_fixture.hpp"

#include "core/game_controller.hpp"
#include "platform/camera.hpp"
#include "platform/input.hpp"
#include "platform/nav_scene.hpp"
#include "platform/physics_scene.hpp"
#include "progression/gates.hpp"
#include "progression/tutorial.hpp"
#include "raiders/thief_arena.hpp"
#include "raiders/thief_teleport.hpp"

namespace ob {
namespace {

class FirstGateTest : public test::EngineFixture {
 protected:
  void SetUp() override {
    store().set_int("D_Crystal_S0", 100);  // something for the raider to steal
    load("Level_1");
    frames(1);
    comp<Tutorial>("tutorial").Finish_Tutorial();  // its last page's button
    frames(1);
    ASSERT_EQ(comp<GameController>("GameController").GUI_Check, 0) << "an overlay still blocks taps";
  }
  // Gives the gate its points as its gate points would; it opens 2 s later and
  // swings the camera over to it.
  void open_first_gate() {
    auto& gate = comp<Gates>("gate_1");
    for (int i = 0; i < gate.Need_Point_S; ++i) gate.Add_Point();
    seconds(2.5);
    ASSERT_FALSE(obj("gate_1").get<Gates>()) << "the gate did not open";
  }
  // A tap as the player makes it: on the screen where the camera shows the point.
  void tap_ground(glm::vec3 p) {
    const glm::vec3 s = main_camera(world())->world_to_screen(p);
    auto hit = physics(world())->raycast_screen(world(), {s.x, s.y}, 100);
    ASSERT_TRUE(hit) << "nothing under the tap";
    ASSERT_EQ(hit->object->tag, "Clickable") << hit->object->id;
    tap_world(p);
  }
  glm::vec2 flat(glm::vec3 p) { return {p.x, p.z}; }
};

TEST_F(FirstGateTest, TapsOnTheGroundBesideTheBridgeAreWalkedTo) {
  open_first_gate();
  const glm::vec3 taps[] = {{6, 0, 28}, {8, 0, 26}};
  for (const glm::vec3& p : taps) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.z));
    // From the astronaut's start, in front of the station.
    comp<NavAgent>("Spaceman").warp({0, 0, -4});
    tap_ground(p);
    seconds(20);
    EXPECT_LT(glm::distance(flat(obj("Spaceman").world_position()), flat(p)), 0.5f)
        << "stopped at " << obj("Spaceman").world_position().x << "," << obj("Spaceman").world_position().z;
  }
}

TEST_F(FirstGateTest, TheRaiderStealsLeavesAndComesBack) {
  open_first_gate();
  comp<Thief_Teleport>("spawner_raider").Enable_Thief();
  auto& ledger = comp<GameController>("GameController");
  const int before = ledger.D_Crystal_S;
  // Its way in through the gate, the theft at the station and its way out past the
  // bridge to its exit, where it leaves play.
  double t = 0;
  for (; t < 120 && obj("raider").active_self(); t += 0.5) seconds(0.5);
  EXPECT_LT(ledger.D_Crystal_S, before) << "nothing was stolen";
  ASSERT_FALSE(obj("raider").active_self()) << "still in play at " << obj("raider").world_position().x << ","
                                            << obj("raider").world_position().z;
  EXPECT_LT(glm::distance(obj("raider").world_position(), obj("raider_home").world_position()), 0.5f);
  // Back after its spawner's pause.
  const int longest_pause = comp<Thief_Teleport>("spawner_raider").Max_Time_Out;
  for (t = 0; t <= longest_pause && !obj("raider").active_self(); t += 0.5) seconds(0.5);
  EXPECT_TRUE(obj("raider").active_self());
}

}  // namespace
}  // namespace ob
