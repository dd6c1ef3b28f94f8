// Triggers, the pointer and navigation agents inside a running scene.
#include "support/engine_fixture.hpp"
#include "support/log_capture.hpp"

#include "platform/camera.hpp"
#include "platform/input.hpp"
#include "platform/nav_scene.hpp"
#include "platform/physics_scene.hpp"

namespace ob {

// Records each trigger and pointer callback as a string, in the order received, so a test can
// compare a whole history at once. Missing, repeated and misordered events all show up as a
// difference.
class Zone final : public Component {
  OB_COMPONENT(Zone)
 public:
  std::vector<std::string> events;
  void on_trigger_enter(GameObject& o) override { events.push_back("enter:" + o.id); }
  void on_trigger_exit(GameObject& o) override { events.push_back("exit:" + o.id); }
  void on_pointer_enter() override { events.push_back("pointer-enter"); }
  void on_pointer_exit() override { events.push_back("pointer-exit"); }
  void on_pointer_down() override { events.push_back("down"); }
  void on_pointer_up() override { events.push_back("up"); }
  void on_pointer_click() override { events.push_back("click"); }
  // No fields are exposed, so scene text gives just the type.
  static void reflect(Reflector<Zone>&) {}
};
// Registration is what lets the scene text below create the component by the name "Zone".
OB_REGISTER_COMPONENT(Zone)

namespace {

// Every test starts from the same small scene, with a walker on one side of a trigger and a wall
// across the whole ground.
class ScenePhysicsTest : public test::EngineFixture {
 protected:
  // The ground's top is at y = 0 and it spans -20..20 in x and z. The wall fills z 4.5..5.5 over
  // that full width, so no path leads round it. The zone has a solid unit box inside a larger
  // trigger covering x 4..8, y 0.2..1.8, z -8..-4. The walker's sphere reaches y = 0.4, so it
  // overlaps the trigger by only 0.2 in height; a smaller radius or a raised trigger would stop
  // the enter events.
  void SetUp() override {
    load_text(R"({"objects":[
      {"id":"cam","position":[0,20,-20],"rotation":[45,0,0],"components":[{"type":"Camera"}]},
      {"id":"ground","position":[0,-0.5,0],"collider":{"shape":"box","size":[40,1,40]},"nav":{"walkable":true}},
      {"id":"wall","position":[0,1,5],"collider":{"shape":"box","size":[40,2,1]},"nav":{"obstacle":true}},
      {"id":"zone","position":[6,0,-6],"colliders":[{"shape":"box","size":[1,1,1]},
         {"shape":"box","size":[4,1.6,4],"center":[0,1,0],"trigger":true}],"components":[{"type":"Zone"}]},
      {"id":"walker","position":[-6,0,-6],"collider":{"shape":"sphere","radius":0.4},
       "components":[{"type":"NavAgent","fields":{"speed":4}},{"type":"Zone"}]}]})");
    frames(1);
  }
  // Returns a reference to the live list, so a test can also clear it.
  std::vector<std::string>& zone() { return comp<Zone>("zone").events; }
};

TEST_F(ScenePhysicsTest, AgentWalksIntoATriggerAndBothSidesHearIt) {
  ASSERT_TRUE(comp<NavAgent>("walker").set_destination({6, 0, -6}));
  // The walk is 12 units at speed 4, about 3 seconds; the rest is slack. Staying inside for the
  // remaining frames must not repeat the enter event.
  seconds(6);
  EXPECT_LT(glm::distance(obj("walker").world_position(), glm::vec3(6, 0, -6)), 0.5f);
  EXPECT_EQ(zone(), (std::vector<std::string>{"enter:walker"}));
  // The walker has no trigger collider of its own, yet its component is told about the zone too.
  EXPECT_EQ(comp<Zone>("walker").events, (std::vector<std::string>{"enter:zone"}));
  comp<NavAgent>("walker").set_destination({-6, 0, -6});
  seconds(6);
  EXPECT_EQ(zone(), (std::vector<std::string>{"enter:walker", "exit:walker"}));
}

TEST_F(ScenePhysicsTest, InactiveObjectLeavesSilentlyAndEntersAgainWhenBack) {
  comp<NavAgent>("walker").warp({6, 0, -6});
  frames(1);
  obj("walker").set_active(false);
  frames(2);
  obj("walker").set_active(true);
  frames(1);
  // Two enters with no exit between them: deactivation drops the overlap without an event, and
  // reactivation counts as a new arrival.
  EXPECT_EQ(zone(), (std::vector<std::string>{"enter:walker", "enter:walker"}));
}

// Colliders that stand still keep their shape between steps; whatever moves
// them must still be seen: the object itself, a parent without a collider of
// its own, a new parent, or a collider resized in place.
TEST_F(ScenePhysicsTest, ColliderStillForAWhileIsFollowedWhicheverWayItMoves) {
  struct Case {
    const char* name;
    std::function<void(World&, GameObject& body, GameObject& carrier)> move;
  };
  // Each move makes the body overlap the trigger. The first four put it at (6, 0.5, -6) in the
  // world: for the scale, (1, 0.5, 1) times (6, 1, -9) plus the carrier's (0, 0, 3). The last
  // leaves the centre at (1, 0.5, 4) and grows the box to z -6..14, which reaches into the
  // trigger's -8..-4.
  const Case cases[] = {
      {"its own position", [](World&, GameObject& b, GameObject&) { b.transform.position = {6, 0.5f, -9}; }},
      {"its parent's position", [](World&, GameObject&, GameObject& c) { c.transform.position = {5, 0, -7}; }},
      {"its parent's scale", [](World&, GameObject&, GameObject& c) { c.transform.scale = {6, 1, -9}; }},
      {"a new parent", [](World& w, GameObject& b, GameObject&) {
         b.set_parent(w.find_id("zone"), /*keep_world=*/false);
         b.transform.position = {0, 0.5f, 0};
       }},
      {"its size", [](World&, GameObject& b, GameObject&) { b.colliders[0].size = {20, 1, 20}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* carrier = world().create("carrier", "carrier");
    carrier->transform.position = {0, 0, 3};
    GameObject* body = world().create("body", "body", carrier);
    body->transform.position = {1, 0.5f, 1};  // (1, 0.5, 4) in the world, well away from the zone
    body->colliders.push_back({ColliderDesc::Shape::Box, {0, 0, 0}, {0.5f, 0.5f, 0.5f}, false});
    body->set_active(false);  // joins the collision world with its collider in place
    body->set_active(true);
    // The body stands still long enough for a kept shape to be in use; clearing the list then
    // leaves only events caused by the move.
    frames(30);
    zone().clear();
    c.move(world(), *body, *carrier);
    // A single frame must be enough to notice the change.
    frames(1);
    EXPECT_EQ(zone(), (std::vector<std::string>{"enter:body"}));
    world().destroy(carrier);
    // After the new-parent case the body hangs under the zone, so destroying the carrier would not
    // take it along, and the next case reuses its id.
    world().destroy(body);
    frames(1);
  }
}

TEST_F(ScenePhysicsTest, ObstacleRemovedAtRunTimeOpensThePath) {
  NavPath path;
  auto& agent = comp<NavAgent>("walker");
  // The target lies behind the wall. No frame runs between the toggles and the queries, so each
  // change of the obstacle must show in the very next path.
  EXPECT_EQ(agent.calculate_path({0, 0, 12}, path), PathStatus::Partial);
  obj("wall").set_active(false);
  EXPECT_EQ(agent.calculate_path({0, 0, 12}, path), PathStatus::Complete);
  obj("wall").set_active(true);
  EXPECT_EQ(agent.calculate_path({0, 0, 12}, path), PathStatus::Partial);
}

TEST_F(ScenePhysicsTest, PartialDestinationIsWalkedAsFarAsTheMeshAllows) {
  auto& agent = comp<NavAgent>("walker");
  // A destination that can be reached only in part is still accepted.
  ASSERT_TRUE(agent.set_destination({-6, 0, 12}));
  seconds(8);
  const glm::vec3 p = obj("walker").world_position();
  EXPECT_LT(p.z, 5.f);
  EXPECT_GT(p.z, 2.5f);  // stands at the wall
  // The point asked for is at least 7 units beyond the walker here, so destination() must report
  // the reachable end of the path instead.
  EXPECT_LT(glm::distance(agent.destination(), p), 0.5f);  // and counts as arrived
}

TEST_F(ScenePhysicsTest, AgentStandingAtAWallWalksOnWhenTheWallGoes) {
  auto& agent = comp<NavAgent>("walker");
  ASSERT_TRUE(agent.set_destination({-6, 0, 12}));
  seconds(8);
  EXPECT_LT(obj("walker").world_position().z, 5.f);
  // The destination is not set again: the agent has to remember the point first asked for and plan
  // anew once the wall is gone.
  obj("wall").set_active(false);
  seconds(6);
  EXPECT_LT(glm::distance(obj("walker").world_position(), glm::vec3(-6, 0, 12)), 0.1f);
}

// An agent that stands short of its destination on a complete path plans again
// every few seconds, and the log says so once per destination.
TEST_F(ScenePhysicsTest, StalledAgentPlansAgainAndSaysSoOnce) {
  test::LogCapture log;
  auto& agent = comp<NavAgent>("walker");
  // Speed 0 stalls the agent although its target, on the near side of the wall, has a complete
  // path.
  agent.speed = 0;
  ASSERT_TRUE(agent.set_destination({6, 0, -2}));
  // Just short of the stall time nothing may be logged yet.
  seconds(kNavStallSeconds - 0.2);
  EXPECT_TRUE(log.lines("warning").empty());
  seconds(10);
  ASSERT_EQ(log.lines("warning").size(), 1u);
  EXPECT_NE(log.lines("warning")[0].find("\"walker\" got no closer"), std::string::npos) << log.lines("warning")[0];
  agent.set_destination({6, 0, -2});  // the same place again: no new line
  seconds(10);
  EXPECT_EQ(log.lines("warning").size(), 1u);
  // Being stalled is not final: with its speed back, the agent covers the roughly 12.6 units in a
  // little over 3 seconds.
  agent.speed = 4;
  seconds(5);
  EXPECT_LT(glm::distance(obj("walker").world_position(), glm::vec3(6, 0, -2)), 0.5f);
  agent.speed = 0;
  // A different destination earns a warning of its own, bringing the total to two.
  ASSERT_TRUE(agent.set_destination({-10, 0, -10}));
  seconds(kNavStallSeconds + 0.5);
  EXPECT_EQ(log.lines("warning").size(), 2u);
}

TEST_F(ScenePhysicsTest, PointerEventsFollowTheColliderUnderThePointer) {
  Camera* cam = main_camera(world());
  const glm::vec3 s = cam->world_to_screen({6, 0.3f, -6});
  auto& in = engine().input();
  in.pointer = {s.x, s.y};
  // A frame follows every change of input, because a press and release set between two frames
  // would leave no transition to see.
  frames(1);
  EXPECT_EQ(physics(world())->hovered(), &obj("zone"));
  in.fire1_held = true;
  frames(1);
  in.fire1_held = false;
  frames(1);
  in.pointer = {5, 5};
  frames(1);
  // The release gives "up" before "click", and moving off the object comes last.
  EXPECT_EQ(zone(), (std::vector<std::string>{"pointer-enter", "down", "up", "click", "pointer-exit"}));
}

TEST_F(ScenePhysicsTest, ScreenRayHitsSolidCollidersOnly) {
  Camera* cam = main_camera(world());
  const glm::vec3 s = cam->world_to_screen({6, 0, -4.5f});  // inside the trigger, outside the solid box
  // The ray crosses the trigger on its way down but passes beyond the solid box, so the ground is
  // the first solid hit. It lies about 26 units from the camera: 100 reaches it, 5 does not.
  auto hit = physics(world())->raycast_screen(world(), {s.x, s.y}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object, &obj("ground"));
  EXPECT_FALSE(physics(world())->raycast_screen(world(), {s.x, s.y}, 5));  // too short
}

// What components ask for a tap: the system's own hit, or no object at all (a miss, or a
// scene without a main camera to cast from).
TEST_F(ScenePhysicsTest, ScreenHitIsTheSystemsHitOrNoObject) {
  Camera* cam = main_camera(world());
  const glm::vec3 s = cam->world_to_screen({6, 0, -4.5f});
  const auto want = physics(world())->raycast_screen(world(), {s.x, s.y}, 100);
  ASSERT_TRUE(want);
  const SceneRayHit got = screen_hit(world(), Point{s.x, s.y}, 100);
  EXPECT_EQ(got.object, &obj("ground"));
  // Exact equality is intended, since both calls should report the same cast.
  EXPECT_EQ(got.point, want->point);
  EXPECT_EQ(got.distance, want->distance);
  EXPECT_EQ(screen_hit(world(), Point{s.x, s.y}, 5).object, nullptr);

  // Comes last because the screen point above needs a working camera; deactivating its object
  // leaves the scene without a main one.
  cam->object().set_active(false);
  ASSERT_EQ(main_camera(world()), nullptr);
  EXPECT_EQ(screen_hit(world(), Point{s.x, s.y}, 100).object, nullptr);
}

}  // namespace
}  // namespace ob
