// Thief spawners: first calls into play, respawn pauses, and the on-activation caller.
#include "support/engine_fixture.hpp"

#include "raiders/thief.hpp"
#include "raiders/thief_teleport.hpp"

#include <set>
#include <string>

namespace ob {
namespace {

// Three spawners that differ in how they are set off: `spawn` by direct calls, `early` by its own
// start flag, `walker_spawn` through `caller` being activated. The first two serve objects without
// components, so only spawner and test change their active state; the walker is a real thief whose
// health and position can be followed.
constexpr const char* kSpawnScene = R"({"objects":[
  {"id":"ground","position":[0,-0.5,0],"collider":{"shape":"box","size":[40,1,40]},"nav":{"walkable":true}},
  {"id":"thief","active":false},
  {"id":"spawn","components":[{"type":"Thief_Teleport","fields":{"Min_Time_Out":10,"Max_Time_Out":20,"Thief":"#thief"}}]},
  {"id":"early","components":[{"type":"Thief_Teleport","fields":{"Thief":"#early_thief","Enable_in_Start":true}}]},
  {"id":"early_thief","active":false},
  {"id":"far","position":[15,0,0]},
  {"id":"walker","name":"Thief","tag":"Thief","active":false,"position":[-10,0,0],
   "components":[{"type":"NavAgent","fields":{"speed":1}},{"type":"Thief","fields":{"Point_S":["#far"],"Max_Health":5}}]},
  {"id":"walker_spawn","components":[{"type":"Thief_Teleport","fields":{"Thief":"#walker"}}]},
  {"id":"caller","active":false,"components":[{"type":"Enable_thisOnStart","fields":{"Thief_Teleport":"#walker_spawn/Thief_Teleport"}}]}]})";

class SpawnerTest : public test::EngineFixture {
 protected:
  void SetUp() override {
    load_text(kSpawnScene);
    frames(1);
  }
  Thief_Teleport& spawner() { return comp<Thief_Teleport>("spawn"); }
  bool active(const std::string& id) { return obj(id).active_self(); }
  // One respawn pause of the plain thief, in frames.
  int pause_frames() {
    // Taken out first so that its return marks the end of the pause; the loop gives up after 3600
    // frames, a minute at 60 a second.
    obj("thief").set_active(false);
    spawner().i_Play_Time_Out();
    int n = 0;
    while (!active("thief") && n < 60 * 60) {
      frames(1);
      ++n;
    }
    return n;
  }
};

TEST_F(SpawnerTest, RespawnPausesAreWholeSecondsWithTheUpperBoundExcluded) {
  struct Case {
    int min, max;
    std::set<int> allowed;
  };
  const Case cases[] = {{10, 20, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}}, {15, 15, {15}}, {3, 4, {3}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max));
    spawner().Min_Time_Out = c.min;
    spawner().Max_Time_Out = c.max;
    std::set<int> seen;
    // The set comparison needs every allowed value to turn up, not just no others. If the ten
    // values are equally likely, 120 draws miss one with a chance of about 3 in 100,000.
    for (int i = 0; i < 120; ++i) {
      const int f = pause_frames();
      EXPECT_EQ(f % 60, 0) << f;  // a whole number of seconds
      seen.insert(f / 60);
    }
    EXPECT_EQ(seen, c.allowed);
  }
}

// At 1.5 times speed a delay of 4.5 game seconds takes 3 real ones: 174 frames are 4.35 game
// seconds, 186 are 4.65.
TEST_F(SpawnerTest, DelayedFirstCallRunsInGameTime) {
  engine().process().time_scale = 1.5f;
  spawner().Send_Enable_Thief(4.5f);
  frames(static_cast<int>(2.9 * 60));
  EXPECT_FALSE(active("thief"));
  frames(12);  // 3.1 real seconds
  EXPECT_TRUE(active("thief"));
  engine().process().time_scale = 1.f;
}

TEST_F(SpawnerTest, EnableInStartCallsItsThiefAtOnceAndOthersWait) {
  EXPECT_TRUE(active("early_thief"));
  EXPECT_FALSE(active("thief"));
}

// The call after 5 seconds and the pause of 10 run side by side, and neither cancels the other.
// The thief is taken out again in between, so the second activation can be seen.
TEST_F(SpawnerTest, PendingCallsEachActivateWhenTheyEnd) {
  spawner().Min_Time_Out = spawner().Max_Time_Out = 10;
  spawner().Send_Enable_Thief(5);
  spawner().i_Play_Time_Out();
  seconds(5.1);
  EXPECT_TRUE(active("thief"));
  obj("thief").set_active(false);
  seconds(5);
  EXPECT_TRUE(active("thief"));  // the pause ended too
}

TEST_F(SpawnerTest, ActivationCallerBringsTheThiefInEachTimeWithoutDisturbingOneInPlay) {
  obj("caller").set_active(true);
  ASSERT_TRUE(active("walker"));
  auto& walker = comp<Thief>("walker");
  seconds(1);
  // Appearing sets health to `Max_Health`, here 5, so a value of 2 lasts only while the thief is
  // not brought in anew.
  walker.Health = 2;  // marks this appearance
  const glm::vec3 at = obj("walker").world_position();
  obj("caller").set_active(false);
  obj("caller").set_active(true);
  frames(1);
  EXPECT_EQ(walker.Health, 2.f);  // no new appearance
  EXPECT_GT(obj("walker").world_position().x, at.x);  // still walking on

  obj("walker").set_active(false);
  obj("caller").set_active(false);
  EXPECT_FALSE(active("walker"));
  obj("caller").set_active(true);
  EXPECT_TRUE(active("walker"));
  EXPECT_EQ(walker.Health, 5.f);
}

}  // namespace
}  // namespace ob
