// The pickup thief on its route: pickups, carried models, escape, death and
// the return after its spawner's pause, with real navigation and triggers.
#include "support/engine_fixture.hpp"

#include "raiders/modul_sphere.hpp"
#include "raiders/stand_ins.hpp"
#include "raiders/thief.hpp"
#include "raiders/thief_teleport.hpp"
#include "raiders/turret_2.hpp"

#include <string>
#include <vector>

namespace ob {
namespace {

constexpr const char* kRouteScene = R"({"objects":[
  {"id":"ground","position":[0,-0.5,0],"collider":{"shape":"box","size":[40,1,40]},"nav":{"walkable":true}},
  {"id":"p0","position":[-5,0,0]}, {"id":"p1","position":[0,0,0]}, {"id":"p2","position":[6,0,0]},
  {"id":"hold","position":[-15,0,-15]},
  {"id":"body","template":true,"components":[{"type":"Destroy_sceneObject","fields":{"Destroy_Time":5}}]},
  {"id":"thief","name":"Thief","tag":"Thief","active":false,"position":[-10,0,0],
   "collider":{"shape":"sphere","radius":0.4,"center":[0,0.5,0]},
   "components":[{"type":"NavAgent","fields":{"speed":3.5}},
     {"type":"Thief","fields":{"Point_S":["#p0","#p1","#p2"],"Barrel_S":["#m0","#m1","#m2","#m3"],
      "Thief_Teleport":"#spawn/Thief_Teleport","Thief_Dead_Template":"#body","toTeleport":"#hold",
      "Max_Health":0.2}}]},
  {"id":"m0","parent":"thief","active":false}, {"id":"m1","parent":"thief","active":false},
  {"id":"m2","parent":"thief","active":false}, {"id":"m3","parent":"thief","active":false},
  {"id":"spawn","components":[{"type":"Thief_Teleport","fields":{"Min_Time_Out":12,"Max_Time_Out":12,"Thief":"#thief"}}]},
  {"id":"barrel0","position":[-7,0,0],"colliders":[{"shape":"sphere","radius":0.5,"center":[0,0.5,0],"trigger":true}],
   "components":[{"type":"Barell"}]},
  {"id":"barrel1","position":[-3,0,0],"colliders":[{"shape":"sphere","radius":0.5,"center":[0,0.5,0],"trigger":true}],
   "components":[{"type":"Barell"}]},
  {"id":"barrel2","position":[2,0,0],"colliders":[{"shape":"sphere","radius":0.5,"center":[0,0.5,0],"trigger":true}],
   "components":[{"type":"Barell"}]},
  {"id":"barrel3","position":[4,0,0],"colliders":[{"shape":"sphere","radius":0.5,"center":[0,0.5,0],"trigger":true}],
   "components":[{"type":"Barell"}]},
  {"id":"crystal","position":[3,0,0],"colliders":[{"shape":"sphere","radius":0.5,"center":[0,0.5,0],"trigger":true}],
   "components":[{"type":"Crystal"}]},
  {"id":"gun","active":false,"position":[1,0,2.5],
   "colliders":[{"shape":"sphere","radius":3,"trigger":true}],
   "components":[{"type":"Turret_2","fields":{"_Time":1000,"Lifetime":1000}}]}]})";

class ThiefRouteTest : public test::EngineFixture {
 protected:
  void SetUp() override {
    load_text(kRouteScene);
    frames(1);
  }
  Thief& thief() { return comp<Thief>("thief"); }
  bool active(const std::string& id) { return obj(id).active_self(); }
  std::vector<bool> models() {
    std::vector<bool> m;
    for (int i = 0; i < 4; ++i) m.push_back(active("m" + std::to_string(i)));
    return m;
  }
  // Runs until the thief leaves play; returns its carried models in its last frame in play.
  std::vector<bool> run_raid(double limit, std::vector<int>* route = nullptr) {
    std::vector<bool> last;
    for (int f = 0; f < limit * 60 && active("thief"); ++f) {
      last = models();
      if (route && (route->empty() || route->back() != thief().route_index())) route->push_back(thief().route_index());
      frames(1);
    }
    return last;
  }
  size_t bodies() {
    size_t n = 0;
    for (auto& o : world().objects())
      if (!o->destroyed() && o->id.rfind("body#", 0) == 0) ++n;
    return n;
  }
  glm::vec3 at(const std::string& id) { return obj(id).world_position(); }
};

TEST_F(ThiefRouteTest, WalksItsRouteCarryingItsKindAndEscapesAtTheEnd) {
  comp<Thief_Teleport>("spawn").Enable_Thief();
  ASSERT_TRUE(active("thief"));
  std::vector<int> route;
  const std::vector<bool> carried = run_raid(20, &route);
  ASSERT_FALSE(active("thief")) << "the thief never reached its last point";

  EXPECT_EQ(route, (std::vector<int>{0, 1, 2}));
  // Four barrels taken, four models: the first pickup shows position 1, so three show.
  for (const char* b : {"barrel0", "barrel1", "barrel2", "barrel3"}) EXPECT_FALSE(active(b)) << b;
  EXPECT_TRUE(active("crystal"));  // not its kind
  EXPECT_EQ(carried, (std::vector<bool>{false, true, true, true}));
  // Gone with its load, standing at the last point, no body.
  EXPECT_EQ(models(), (std::vector<bool>(4, false)));
  EXPECT_EQ(thief().shown_models(), 0);
  EXPECT_EQ(thief().route_index(), 0);
  EXPECT_LT(glm::distance(at("thief"), at("p2")), Thief::kArrival + 0.01f);
  EXPECT_EQ(bodies(), 0u);

  // Back after the spawner's pause, walking to the first point again.
  seconds(11.9);
  EXPECT_FALSE(active("thief"));
  seconds(0.2);
  ASSERT_TRUE(active("thief"));
  EXPECT_EQ(thief().Health, thief().Max_Health);
  EXPECT_LT(glm::distance(obj("thief").get<NavAgent>()->destination(), at("p0")), 0.3f);
  seconds(1);
  EXPECT_LT(at("thief").x, at("p2").x - 1);  // on its way back
}

TEST_F(ThiefRouteTest, KilledThiefLeavesABodyAndResumesItsRouteEmptyHanded) {
  obj("gun").set_active(true);
  comp<Thief_Teleport>("spawn").Enable_Thief();
  const size_t objects_before = world().live_object_count();
  const std::vector<bool> carried = run_raid(20);
  ASSERT_FALSE(active("thief"));

  // Died under the gun before p1, with the two barrels from before it.
  EXPECT_EQ(carried, (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(thief().route_index(), 1);
  EXPECT_EQ(models(), (std::vector<bool>(4, false)));
  EXPECT_EQ(bodies(), 1u);
  EXPECT_EQ(world().live_object_count(), objects_before + 1);
  EXPECT_LT(glm::distance(at("thief"), at("hold")), 0.3f);
  obj("gun").set_active(false);

  // The body removes itself; the thief returns from its hold to the point it was walking to.
  seconds(5.1);
  EXPECT_EQ(bodies(), 0u);
  EXPECT_EQ(world().live_object_count(), objects_before);
  seconds(7);
  ASSERT_TRUE(active("thief"));
  EXPECT_LT(glm::distance(obj("thief").get<NavAgent>()->destination(), at("p1")), 0.3f);
  const std::vector<bool> second = run_raid(20);
  ASSERT_FALSE(active("thief"));
  EXPECT_EQ(second, (std::vector<bool>{false, true, true, false}));  // barrel2 and barrel3, from position 1
  EXPECT_EQ(bodies(), 0u);
}

TEST_F(ThiefRouteTest, RouteTargetIsSentAgainTwoSecondsAfterAppearingThenEveryFive) {
  comp<NavAgent>("thief").speed = 0.1f;  // stays on its way to p0 throughout
  comp<Thief_Teleport>("spawn").Enable_Thief();
  auto destination = [&] { return obj("thief").get<NavAgent>()->destination(); };
  const glm::vec3 first = destination();
  obj("p0").set_world_position({-5, 0, 4});
  seconds(1.9);
  EXPECT_LT(glm::distance(destination(), first), 0.01f);
  seconds(0.2);
  EXPECT_LT(glm::distance(destination(), glm::vec3(-5, 0, 4)), 0.3f);
  obj("p0").set_world_position({-5, 0, -4});
  seconds(4.7);
  EXPECT_LT(glm::distance(destination(), glm::vec3(-5, 0, 4)), 0.3f);
  seconds(0.2);
  EXPECT_LT(glm::distance(destination(), glm::vec3(-5, 0, -4)), 0.3f);

  // Out of play the refresh stops; back in play it starts again from 2 seconds.
  obj("thief").set_active(false);
  obj("p0").set_world_position({-5, 0, 6});
  seconds(10);
  obj("thief").set_active(true);
  obj("p0").set_world_position({-5, 0, 2});
  seconds(1.9);
  EXPECT_LT(glm::distance(destination(), glm::vec3(-5, 0, 6)), 0.3f);
  seconds(0.2);
  EXPECT_LT(glm::distance(destination(), glm::vec3(-5, 0, 2)), 0.3f);
}

TEST_F(ThiefRouteTest, OnePointRouteEndsTheRaidOnArrival) {
  thief().Point_S = {&obj("p0")};
  obj("thief").set_world_position(at("p0"));
  comp<Thief_Teleport>("spawn").Enable_Thief();
  frames(1);
  EXPECT_FALSE(active("thief"));
  // Back after the pause, and gone in the next frame: it stands on its only point.
  seconds(11.9);
  int waited = 0;
  while (!active("thief") && waited < 12) {
    frames(1);
    ++waited;
  }
  ASSERT_TRUE(active("thief"));
  frames(1);
  EXPECT_FALSE(active("thief"));
  EXPECT_EQ(thief().route_index(), 0);
}

// Spheres speak to objects named "Thief" only.
class ModulSphereTest : public test::EngineFixture {};

TEST_F(ModulSphereTest, SendsItsMessageToThievesEnteringIt) {
  load_text(R"({"objects":[
    {"id":"ground","position":[0,-0.5,0],"collider":{"shape":"box","size":[20,1,20]},"nav":{"walkable":true}},
    {"id":"sphere","position":[0,0,0],"colliders":[{"shape":"sphere","radius":1,"trigger":true}],
     "components":[{"type":"Modul_Sphere","fields":{"Message":"Probe"}}]},
    {"id":"thief","name":"Thief","position":[-5,0,0],"collider":{"shape":"sphere","radius":0.4},
     "components":[{"type":"NavAgent"},{"type":"Stand_In_Probe"}]},
    {"id":"other","name":"Drone","position":[-5,0,1],"collider":{"shape":"sphere","radius":0.4},
     "components":[{"type":"NavAgent"},{"type":"Stand_In_Probe"}]},
    {"id":"mute","name":"Thief","position":[-5,0,-1],"collider":{"shape":"sphere","radius":0.4},
     "components":[{"type":"NavAgent"}]}]})");
  seconds(0.1);
  for (const char* id : {"thief", "other", "mute"}) comp<NavAgent>(id).set_destination({5, 0, obj(id).world_position().z});
  seconds(5);
  EXPECT_EQ(comp<Stand_In_Probe>("thief").received, 1);
  EXPECT_EQ(comp<Stand_In_Probe>("other").received, 0);
  EXPECT_GT(obj("mute").world_position().x, 4.f);  // walked through, nothing to hear
}

}  // namespace
}  // namespace ob
