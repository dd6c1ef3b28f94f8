// Loose pickups taken through their trigger volumes by the astronaut, thieves,
// the loader and the route drones, and their return to the spawner's pool.
#include "support/engine_fixture.hpp"

#include "avatar/asteroid.hpp"
#include "avatar/barell.hpp"
#include "avatar/crystal.hpp"
#include "avatar/gold.hpp"
#include "core/game_controller.hpp"
#include "platform/camera.hpp"
#include "platform/input.hpp"
#include "platform/nav_scene.hpp"
#include "platform/ui.hpp"
#include "production/heavy_machinery.hpp"
#include "production/heavy_machinery_cry.hpp"
#include "production/heavy_machinery_gold.hpp"
#include "production/loader.hpp"
#include "production/oil_spawn.hpp"
#include "production/probes.hpp"
#include "production/scene_doc.hpp"

#include <ostream>

namespace ob {

// Builds a small scene in code and moves takers into pickups' trigger volumes to see who may take
// what. build() lays out the pickups, their spawners and the parked takers, and SetUp() runs it
// before each test; a test that needs another spawn period or a pre-filled pool calls it again.
// touch() makes one contact, and received(), pool_of() and sparks() then read what the taker was
// told, what went back to the spawner and whether a refusal was shown. The two parameterised
// suites run one body over tables of carry limits and of tags.
OB_REGISTER_COMPONENT(Taker_Probe)

namespace {

using ptest::refer;
using ptest::vec;

struct KindSetup {
  const char* pickup;   // object id
  const char* type;     // component
  const char* rig;      // warning rig field
  // In build() the same string also serves as the spawner's component type, so one name has to fit
  // all three uses.
  const char* spawner;  // spawner field and object id
  glm::vec3 at;
};
// Each pickup lies 8 units from the middle on its own side, so a taker placed on one cannot reach
// another. Crystal and gold face each other across the x axis, which lets one straight walk pass
// over both.
const KindSetup kKinds[] = {
    {"barrel", "Barell", "Barrel_S_Red_Anim", "OilSpawn", {0, 0.5f, 8}},
    {"crystal", "Crystal", "Crystal_S_Red_Anim", "HeavyMachineryCry", {8, 0.5f, 0}},
    {"gold", "Gold", "Gold_S_Red_Anim", "HeavyMachineryGold", {-8, 0.5f, 0}},
    {"asteroid", "Asteroid", "Asteroid_S_Red_Anim", "HeavyMachinery", {0, 0.5f, -8}},
};
// The nearest pickups are about 23 units away, while a taker of radius 0.4 meets a trigger of
// radius 0.8 at 1.2 units. Parked takers therefore touch nothing until a test moves them.
const glm::vec3 kAway{20, 0.5f, 20};

class PickupTest : public test::EngineFixture {
 protected:
  // One pickup of each kind on the ground, their spawners (idle: a long period,
  // no oil) and takers of every tag parked away from them.
  void SetUp() override { build(); }

  // The default oil period of 1000 s outlasts each test, so a taken barrel stays in the pool where
  // it can be checked. Tests about its return pass 1 or 2 instead.
  void build(float oil_period = 1000, bool barrel_listed_in_pool = false) {
    ptest::SceneDoc doc;
    doc.ground();
    doc.ledger();
    // From 20 up and 20 back, a 45 degree tilt looks straight at the middle of the ground, which
    // keeps the crystal in view for the cursor test.
    auto& cam = doc.add("cam", vec(0, 20, -20), "Camera");
    cam["rotation"] = vec(45, 0, 0);
    ptest::Json pool = ptest::Json::array();
    // The barrel is listed while it is still active in the scene, a state that normal play reaches
    // only after a take.
    if (barrel_listed_in_pool) pool.push_back(refer("barrel"));
    doc.add("OilSpawn", vec(30, 0, 30), "OilSpawn", {{"Spawn_Time", oil_period}, {"Barell_S", pool}});
    for (const char* m : {"HeavyMachinery", "HeavyMachineryCry", "HeavyMachineryGold"})
      doc.add(m, vec(30, 0, 30), m, {{"Spawn_Time", 1000}, {"Oil_Nedded", 1}});
    // Each kind gets its own warning rig and collect sound, so a play count read by a test can
    // come from that kind alone.
    for (const auto& k : kKinds) {
      doc.rig(std::string("warn_") + k.pickup);
      doc.audio(std::string("collect_") + k.pickup);
      auto& p = doc.add(k.pickup, vec(k.at.x, k.at.y, k.at.z), k.type,
                        {{"cursorNull", "cursor-null"},
                         {"cursorHand", "cursor-hand"},
                         {k.rig, refer(std::string("warn_") + k.pickup, "AnimationRig")},
                         {"GameController", refer("ledger", "GameController")},
                         {k.spawner, refer(k.spawner, k.spawner)},
                         {"Collect", refer(std::string("collect_") + k.pickup, "AudioSource")}});
      // The trigger sphere reaches past the box, whose corners are about 0.52 from the centre
      // against a radius of 0.8, so a taker coming from outside enters the trigger before it meets
      // the solid shape.
      p["colliders"] = {{{"shape", "box"}, {"size", vec(0.6f, 0.6f, 0.6f)}},
                        {{"shape", "sphere"}, {"radius", 0.8f}, {"trigger", true}}};
    }
    // The object names are built from the tags, which is how touch() and received() find a taker
    // by tag alone.
    for (const char* tag : {"Player", "Thief", "Thief_Crystal_S", "Thief_Gold", "Thief_Asteroid", "Crystal_Drone",
                            "Gold_Drone", "Asteroid_Drone", "Untagged"}) {
      auto& t = doc.add(std::string("taker_") + tag, vec(kAway.x, kAway.y, kAway.z), "Taker_Probe");
      t["tag"] = tag;
      t["collider"] = {{"shape", "sphere"}, {"radius", 0.4f}};
    }
    // The loader has its real component with a probe attached beside it. A test can then compare
    // the messages sent to the object with the number of barrels the loader counts.
    auto& loader = doc.add("taker_Loader", vec(kAway.x, kAway.y, kAway.z), "Loader");
    loader["tag"] = "Loader";
    loader["collider"] = {{"shape", "sphere"}, {"radius", 0.4f}};
    ptest::SceneDoc::attach(loader, "Taker_Probe");
    // A second object tagged "Player", this one able to walk. It starts in the middle, 8 units
    // from each pickup, and touch() never moves it because its name lacks the "taker_" prefix.
    auto& walker = doc.add("walker", vec(0, 0, 0), "NavAgent", {{"speed", 4}});
    walker["tag"] = "Player";
    walker["collider"] = {{"shape", "sphere"}, {"radius", 0.4f}};
    load_text(doc.text());
    // One frame runs with everybody parked, so a test's first contact begins from outside the
    // triggers.
    frames(1);
  }

  GameController& ledger() { return comp<GameController>("ledger"); }
  std::vector<std::string>& received(const std::string& tag) {
    return comp<Taker_Probe>("taker_" + tag).received;
  }

  // Puts the taker into the pickup's trigger for two frames, then away again.
  void touch(const std::string& tag, const std::string& pickup) {
    // The taker is set exactly on the pickup, stays for two frames and then spends one frame away.
    // The second frame inside would show a pickup that is taken twice by one contact, and the
    // frame away means that a later touch() starts from outside again.
    GameObject& t = obj("taker_" + tag);
    t.set_world_position(obj(pickup).world_position());
    frames(2);
    t.set_world_position(kAway);
    frames(1);
  }

  // Returns the spawner's own list, not a copy, so a check sees its present state. A name that
  // matches none of the first three falls through to the asteroid's spawner, so a misspelt pickup
  // name would read the wrong pool.
  std::vector<GameObject*>& pool_of(const std::string& pickup) {
    if (pickup == "barrel") return comp<OilSpawn>("OilSpawn").Barell_S;
    if (pickup == "crystal") return comp<HeavyMachineryCry>("HeavyMachineryCry").Rock_S;
    if (pickup == "gold") return comp<HeavyMachineryGold>("HeavyMachineryGold").Rock_S;
    return comp<HeavyMachinery>("HeavyMachinery").Rock_S;
  }
  int sparks(const std::string& pickup) {
    return comp<AnimationRig>("warn_" + pickup).play_count("Image_Red_Spark");
  }
};

// ---- the astronaut -------------------------------------------------------------------

struct CarryCase {
  const char* pickup;
  // A pointer to the ledger's counter for this kind, so that one test body can set and read
  // whichever counter the row names.
  int GameController::*count;
  const char* label;  // carried label object
  int before;
  bool taken;
  int after;
  // Kept apart from taken because a pickup can be left lying without a warning: the asteroid row
  // at 19 has both false.
  bool spark;
};

// GoogleTest prints the parameter through this operator, so a failing row reads like "gold with 15
// carried" instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const CarryCase& c) {
  return os << c.pickup << " with " << c.before << " carried";
}

class PickupCarryTest : public PickupTest, public ::testing::WithParamInterface<CarryCase> {};

TEST_P(PickupCarryTest, AstronautTakesWithinTheCarryLimit) {
  const CarryCase& c = GetParam();
  // Writing the counter directly reaches the edge of the limit without repeated pickups. It does
  // not refresh the label, which is why a refusal can be recognised by the scene's original text.
  ledger().*c.count = c.before;
  touch("Player", c.pickup);
  EXPECT_EQ(ledger().*c.count, c.after);
  EXPECT_EQ(obj(c.pickup).active_self(), !c.taken);
  EXPECT_EQ(comp<AudioSource>(std::string("collect_") + c.pickup).play_count, c.taken ? 1 : 0);
  EXPECT_EQ(sparks(c.pickup), c.spark ? 1 : 0);
  const std::string label = comp<Label>(c.label).text;
  if (c.taken) {
    // Compares the part before the first space: a label of "10 / 10" gives "10", which must equal
    // the new count.
    EXPECT_EQ(label.substr(0, label.find(' ')), std::to_string(c.after));
  } else {
    EXPECT_EQ(label, "scene text");  // a refusal leaves the carried label alone
  }
  // A taken pickup must be in its pool exactly once, and a refused one not at all.
  EXPECT_EQ(pool_of(c.pickup).size(), c.taken ? 1u : 0u);
}

// The rows sit on both sides of each limit: 10 barrels, 15 crystals, 15 gold, 20 meteorite. At 9 a
// barrel is taken and makes 10; at 10 the next is refused with a spark and the count stays.
INSTANTIATE_TEST_SUITE_P(
    Limits, PickupCarryTest,
    ::testing::Values(CarryCase{"barrel", &GameController::Barrel_S, "lbl_Barrel_S_Text", 0, true, 1, false},
                      CarryCase{"barrel", &GameController::Barrel_S, "lbl_Barrel_S_Text", 9, true, 10, false},
                      CarryCase{"barrel", &GameController::Barrel_S, "lbl_Barrel_S_Text", 10, false, 10, true},
                      CarryCase{"crystal", &GameController::Crystal_S, "lbl_Crystal_S_Text", 14, true, 15, false},
                      CarryCase{"crystal", &GameController::Crystal_S, "lbl_Crystal_S_Text", 15, false, 15, true},
                      CarryCase{"gold", &GameController::Gold_S, "lbl_Gold_S_Text", 14, true, 15, false},
                      CarryCase{"gold", &GameController::Gold_S, "lbl_Gold_S_Text", 15, false, 15, true},
                      // A rock counts 2: taken at 18, neither taken nor refused at 19, refused at 20.
                      CarryCase{"asteroid", &GameController::Meteorite_S, "lbl_Meteorite_S_Text", 0, true, 2, false},
                      CarryCase{"asteroid", &GameController::Meteorite_S, "lbl_Meteorite_S_Text", 18, true, 20, false},
                      CarryCase{"asteroid", &GameController::Meteorite_S, "lbl_Meteorite_S_Text", 19, false, 19, false},
                      CarryCase{"asteroid", &GameController::Meteorite_S, "lbl_Meteorite_S_Text", 20, false, 20,
                                true}));

TEST_F(PickupTest, TenthBarrelFillsTheLoadAndTheBarrelThatComesBackSparksAndStays) {
  // A period of one second lets the spawner bring the barrel back within the test. The rebuild has
  // to come before the count is set, because the ledger belongs to the loaded scene.
  build(1);
  ledger().Barrel_S = 9;
  touch("Player", "barrel");
  EXPECT_EQ(comp<Label>("lbl_Barrel_S_Text").text, "10 / 10");
  seconds(1);  // the oil field brings it back
  ASSERT_TRUE(obj("barrel").active_self());
  touch("Player", "barrel");
  EXPECT_TRUE(obj("barrel").active_self());
  // The first touch took the barrel without a warning, so the single spark comes from the second
  // one, refused at 10.
  EXPECT_EQ(sparks("barrel"), 1);
  EXPECT_EQ(ledger().Barrel_S, 10);
  EXPECT_EQ(comp<Label>("lbl_Barrel_S_Text").text, "10 / 10");
}

TEST_F(PickupTest, AstronautWalkingOnTheMeshPicksUpWhatLiesOnItsWay) {
  // From the middle to the crystal and on to the gold: both lie on its path.
  auto& agent = comp<NavAgent>("walker");
  // At speed 4 the 8 units to the crystal take about 2 s, and the 16 units back across to the gold
  // about 4 s. The waits of 4 and 6 s leave room for starting and stopping.
  ASSERT_TRUE(agent.set_destination({8, 0, 0}));
  seconds(4);
  ASSERT_TRUE(agent.set_destination({-8, 0, 0}));
  seconds(6);
  EXPECT_EQ(ledger().Crystal_S, 1);
  EXPECT_EQ(ledger().Gold_S, 1);
  EXPECT_FALSE(obj("crystal").active_self());
  EXPECT_FALSE(obj("gold").active_self());
  // Comparing the whole list shows both that the pickup returned and that it was added once,
  // although the walker spent many frames inside the trigger.
  EXPECT_EQ(pool_of("crystal"), std::vector<GameObject*>{&obj("crystal")});
  EXPECT_EQ(pool_of("gold"), std::vector<GameObject*>{&obj("gold")});
}

// ---- the other takers ------------------------------------------------------------------

struct TakerCase {
  const char* pickup;
  const char* tag;
  const char* message;  // null: the pickup ignores this taker
};

std::ostream& operator<<(std::ostream& os, const TakerCase& c) { return os << c.pickup << " entered by " << c.tag; }

class PickupTakerTest : public PickupTest, public ::testing::WithParamInterface<TakerCase> {};

// The received list is compared as a whole, so a message sent twice during the two frames of
// contact fails just as a missing one does. For a null message the pickup must still be active and
// its pool empty.
TEST_P(PickupTakerTest, TakerOfTheRightTagReceivesItsMessageAndThePickupLeavesPlayOnce) {
  const TakerCase& c = GetParam();
  touch(c.tag, c.pickup);
  if (c.message) {
    EXPECT_EQ(received(c.tag), std::vector<std::string>{c.message});
    EXPECT_FALSE(obj(c.pickup).active_self());
    EXPECT_EQ(pool_of(c.pickup), std::vector<GameObject*>{&obj(c.pickup)});
  } else {
    EXPECT_TRUE(received(c.tag).empty());
    EXPECT_TRUE(obj(c.pickup).active_self());
    EXPECT_TRUE(pool_of(c.pickup).empty());
  }
  // Nothing reaches the ledger's carried load except through the astronaut.
  EXPECT_EQ(ledger().Barrel_S + ledger().Crystal_S + ledger().Gold_S + ledger().Meteorite_S, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, PickupTakerTest,
    ::testing::Values(TakerCase{"barrel", "Thief", "Add_Barell"}, TakerCase{"barrel", "Loader", "Add_Barell"},
                      // Every thief hears "Add_Barell", whatever it took.
                      TakerCase{"crystal", "Thief_Crystal_S", "Add_Barell"},
                      TakerCase{"crystal", "Crystal_Drone", "Add_Crystal"},
                      TakerCase{"gold", "Thief_Gold", "Add_Barell"}, TakerCase{"gold", "Gold_Drone", "Add_Gold_S"},
                      TakerCase{"asteroid", "Thief_Asteroid", "Add_Barell"},
                      TakerCase{"asteroid", "Asteroid_Drone", "Add_Asteroid_S"},
                      // Each taker takes only its own kind.
                      TakerCase{"gold", "Crystal_Drone", nullptr}, TakerCase{"crystal", "Thief", nullptr},
                      TakerCase{"barrel", "Thief_Gold", nullptr}, TakerCase{"asteroid", "Loader", nullptr},
                      TakerCase{"barrel", "Untagged", nullptr}));

TEST_F(PickupTest, LoaderCountsTheBarrelItTakes) {
  // The take has to reach the Loader component through the message, not just switch the barrel
  // off.
  touch("Loader", "barrel");
  EXPECT_EQ(comp<Loader>("taker_Loader").barrels_aboard(), 1);
}

TEST_F(PickupTest, FullLoaderLeavesTheBarrelLying) {
  // Sending the message directly loads the loader to its nine barrels without needing nine
  // pickups.
  for (int i = 0; i < 9; ++i) obj("taker_Loader").send_message("Add_Barell");
  // The probe has recorded the nine filling messages too. Without clearing them the check for an
  // empty list below would fail even when the barrel is rightly left alone.
  comp<Taker_Probe>("taker_Loader").received.clear();
  touch("Loader", "barrel");
  EXPECT_TRUE(obj("barrel").active_self());
  EXPECT_TRUE(received("Loader").empty());
  EXPECT_TRUE(pool_of("barrel").empty());
  EXPECT_EQ(comp<Loader>("taker_Loader").barrels_aboard(), 9);
}

TEST_F(PickupTest, TwoTakersInTheSameStepTakeThePickupOnce) {
  // Both takers are placed before a frame runs, so both are inside the trigger in the same step.
  obj("taker_Player").set_world_position(obj("barrel").world_position());
  obj("taker_Thief").set_world_position(obj("barrel").world_position());
  frames(2);
  const int by_player = ledger().Barrel_S;
  const size_t by_thief = received("Thief").size();
  // Which of the two wins is left open: 1 + 0 and 0 + 1 both pass, while 2 means a double take and
  // 0 a lost barrel.
  EXPECT_EQ(by_player + static_cast<int>(by_thief), 1);
  EXPECT_EQ(pool_of("barrel").size(), 1u);
}

// ---- the pool ----------------------------------------------------------------------------

TEST_F(PickupTest, TakenBarrelComesBackFromThePoolAndCanBeTakenAgain) {
  // Two seconds are long enough to find the barrel in the pool just after the touch, and short
  // enough to wait for its return.
  build(2);
  touch("Thief", "barrel");
  ASSERT_EQ(pool_of("barrel").size(), 1u);
  seconds(2);
  EXPECT_TRUE(obj("barrel").active_self());
  EXPECT_TRUE(pool_of("barrel").empty());
  touch("Player", "barrel");
  EXPECT_EQ(pool_of("barrel"), std::vector<GameObject*>{&obj("barrel")});
  // One and not two: the thief's earlier take adds nothing to the ledger.
  EXPECT_EQ(ledger().Barrel_S, 1);
}

TEST_F(PickupTest, PickupSwitchedOffByOtherMeansAlsoReturnsToItsPool) {
  // No taker and no frame are involved, so the return to the pool has to happen within the
  // deactivation itself.
  obj("gold").set_active(false);
  EXPECT_EQ(pool_of("gold"), std::vector<GameObject*>{&obj("gold")});
}

TEST_F(PickupTest, BarrelWronglyListedWhileInPlayIsNeverInThePoolTwice) {
  build(1000, /*barrel_listed_in_pool=*/true);
  touch("Thief", "barrel");
  // The list held the barrel before the take, so a return that appends without looking would leave
  // two entries and the spawner could hand out the same object twice.
  EXPECT_EQ(pool_of("barrel"), std::vector<GameObject*>{&obj("barrel")});
}

// ---- hover cursors --------------------------------------------------------------------------

TEST_F(PickupTest, PointerOverAPickupShowsTheHandAndLeavingRestoresThePlainCursor) {
  Camera* cam = main_camera(world());
  ASSERT_NE(cam, nullptr);
  const glm::vec3 s = cam->world_to_screen(obj("crystal").world_position());
  engine().input().pointer = {s.x, s.y};
  frames(1);
  // This is the text build() put in the pickup's cursorHand field, so the image comes from the
  // pickup itself.
  EXPECT_EQ(engine().ui().cursor().image, "cursor-hand");
  // A point by the corner of the screen, well off the crystal; the frame after it is needed for
  // the pointer's leaving to be noticed.
  engine().input().pointer = {2, 2};
  frames(1);
  EXPECT_EQ(engine().ui().cursor().image, "cursor-null");
}

}  // namespace
}  // namespace ob
