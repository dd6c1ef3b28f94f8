// The tap's path test on a small yard cut in two by a wall that can be taken away.
#include "support/engine_fixture.hpp"

#include "avatar/spaceman.hpp"
#include "platform/camera.hpp"
#include "platform/input.hpp"

namespace ob {
namespace {

// Taps on both sides of a wall check that a walk starts only if the whole way is open. The wall
// spans the full 40 units of the ground at z 5, the walker starts at z -6, and tap() sends a press
// through the camera. Clicks show that a tap was noticed, the walker's position or path whether it
// was obeyed.
class SpacemanPathTest : public test::EngineFixture {
 protected:
  void SetUp() override {
    load_text(R"({"objects":[
      {"id":"cam","position":[0,20,-20],"rotation":[45,0,0],"components":[{"type":"Camera"}]},
      {"id":"ledger","components":[{"type":"GameController"}]},
      {"id":"ground","tag":"Clickable","position":[0,-0.5,0],"collider":{"shape":"box","size":[40,1,40]},
       "nav":{"walkable":true}},
      {"id":"wall","position":[0,1,5],"collider":{"shape":"box","size":[40,2,1]},"nav":{"obstacle":true}},
      {"id":"fake_gold","tag":"Gold","position":[-6,0.5,-2],"collider":{"shape":"box","size":[1,1,1]}},
      {"id":"click","components":[{"type":"AudioSource"}]},
      {"id":"marker","active":false},
      {"id":"walker","tag":"Player","position":[-6,0,-6],"collider":{"shape":"box","size":[0.8,1.8,0.8],"center":[0,0.9,0]},
       "components":[{"type":"NavAgent","fields":{"speed":4}},
         {"type":"Spaceman","fields":{"Spaceman_NavAgent":"#walker/NavAgent","GameController":"#ledger/GameController",
           "Click_Audio":"#click/AudioSource","destination_Point":"#marker"}}]}]})");
    frames(1);
  }
  void tap(glm::vec3 p) { tap_world(p); }
  glm::vec3 walker() { return obj("walker").world_position(); }
  int clicks() { return comp<AudioSource>("click").play_count; }
};

TEST_F(SpacemanPathTest, WallTakenAwayOpensAPathThatWasPartial) {
  // The view ray to this point passes the wall at a height of about 4, above its top at 2, so the
  // tap lands on the ground behind it.
  const glm::vec3 beyond{-6, 0, 12};
  tap(beyond);
  EXPECT_EQ(clicks(), 1);
  seconds(3);
  EXPECT_LT(glm::distance(walker(), glm::vec3(-6, 0, -6)), 1e-3f);  // refused: it did not even start

  obj("wall").set_active(false);
  tap(beyond);
  EXPECT_EQ(clicks(), 2);
  // The way is 18 units, 4.5 s at speed 4.
  seconds(6);
  EXPECT_LT(glm::distance(glm::vec2(walker().x, walker().z), glm::vec2(beyond.x, beyond.z)), 0.5f);
}

TEST_F(SpacemanPathTest, DepositTagWithoutItsComponentMovesNothing) {
  // The object has the "Gold" tag but no deposit component, so the tap clicks without naming a
  // kind or setting a path.
  tap({-6, 0.5f, -2});
  EXPECT_EQ(clicks(), 1);
  EXPECT_EQ(comp<Spaceman>("walker").Deposit_S_ID, "");
  EXPECT_FALSE(comp<NavAgent>("walker").has_path());
}

}  // namespace
}  // namespace ob
