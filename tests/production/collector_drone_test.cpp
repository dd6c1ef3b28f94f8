// Collector drones dig five items at their spot, one a second, fly them to the
// unloading spot, bank them and pay the next trip's energy.
#include "production/machine_fixture.hpp"

#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/ui.hpp"
#include "production/crystal_drone.hpp"
#include "production/gold_drone.hpp"

#include <ostream>

namespace ob {
namespace {

using ptest::Json;
using ptest::refer;
using ptest::vec;

// Runs one set of tests over two drone classes, with a DroneKind holding the names and the ledger
// field in which they differ. The fixture lays out a level with the drone inactive, so a test
// calls build() first and then buy() to switch it on. From there it steps frames and reads the
// drone through its reflected fields, its label and displays, its sounds and the ledger. A trip
// runs from digging at the spot to banking at the unloading spot, where the next trip is paid for
// before the drone leaves.
struct DroneKind {
  const char* type;
  const char* count;
  const char* visuals;
  const char* spot;
  // A pointer to member, so the same assertion can read a different ledger total for each kind.
  int GameController::*deposit;
};
// GoogleTest prints a parameter through this operator; without it a failure would show the struct
// as raw bytes.
std::ostream& operator<<(std::ostream& os, const DroneKind& k) { return os << k.type; }

class CollectorDroneTest : public ptest::MachineFixture, public ::testing::WithParamInterface<DroneKind> {
 protected:
  void build(glm::vec3 start = {0, 1, 0}) {
    auto doc = level();
    const DroneKind& k = GetParam();
    doc.add("spot", vec(10, 1, 0));
    doc.add("unload", vec(-6, 1, 0));
    Json visuals = Json::array();
    // Six displays for five items: the display's index matches the count, so v1 to v5 light up in
    // turn and v0 stays off.
    for (int i = 0; i < 6; ++i) {
      doc.display("v" + std::to_string(i), false);
      visuals.push_back(refer("v" + std::to_string(i)));
    }
    doc.add("clips", vec(0, 0, 0), "ClipPlayer", {{"clips", Json::array({"run", "dig"})}});
    for (const char* a : {"digging", "transfer"}) doc.audio(a);
    doc.label("count_text");
    doc.label("need_text");
    doc.display("working", true);
    doc.display("need", false);
    machine(doc, "drone", k.type,
            {{k.visuals, visuals},
             {k.spot, refer("spot")},
             {"Deposit", refer("unload")},
             {"GameController", refer("ledger", "GameController")},
             {"Animation", refer("clips", "ClipPlayer")},
             {"Run", "run"},
             {"Dig", "dig"},
             {"Digging_Audio", refer("digging", "AudioSource")},
             {"Transfer_Audio", refer("transfer", "AudioSource")},
             {"local_Text", refer("count_text", "Label")},
             {"Needed_Energy", 4},
             {"Need_Energy_Text", refer("need_text", "Label")},
             {"Working_Box", refer("working")},
             {"Need_Energy", refer("need")}},
            vec(start.x, start.y, start.z));
    load_doc(doc);
  }
  Component& drone() { return *obj("drone").get(std::string_view(GetParam().type)); }
  // True at the digging spot and at the unloading spot alike, so a test that needs to know which
  // one also looks at target() or at the order of events.
  bool at_goal() { return write_field(*drone().type().field("Goal_Achieved"), drone()).get<bool>(); }
  int count() { return write_field(*drone().type().field(GetParam().count), drone()).get<int>(); }
  // The two classes are reached by cast, and whatever is not a Crystal_Drone is taken to be a
  // GoldDrone. A further kind in the list at the end needs its own branch here, because
  // static_cast checks nothing.
  GameObject* target() {
    if (auto* c = dynamic_cast<Crystal_Drone*>(&drone())) return c->target();
    return static_cast<GoldDrone&>(drone()).target();
  }
  // The .* operator binds more loosely than the member access after it, so GetParam().deposit is
  // evaluated first and then applied to the ledger.
  int mined() { return ledger().*GetParam().deposit; }
  std::string text() { return comp<Label>("count_text").text; }
  // Steps before it tests, so a condition that already holds still costs one frame and gives 1. It
  // gives -1 when the limit runs out, which is why callers assert a result above 0.
  template <class F>
  int frames_until(F done, int limit = 60 * 60) {
    for (int f = 1; f <= limit; ++f) {
      frames(1);
      if (done()) return f;
    }
    return -1;
  }
  int arrive() { return frames_until([&] { return at_goal(); }); }
};

TEST_P(CollectorDroneTest, DigsFiveItemsOneASecondAndLeavesSixSecondsAfterArriving) {
  build();
  buy("drone");
  ASSERT_GT(arrive(), 0);
  EXPECT_LT(glm::distance(obj("drone").world_position(), glm::vec3(10, 1, 0)), 1.0f + 1e-4f);
  EXPECT_TRUE(comp<AudioSource>("digging").is_playing());
  EXPECT_EQ(comp<ClipPlayer>("clips").clip, "dig");
  std::vector<std::string> labels;
  for (int s = 1; s <= 5; ++s) {
    frames(60);
    labels.push_back(text());
    EXPECT_TRUE(obj("v" + std::to_string(s)).active_self());
    EXPECT_TRUE(at_goal());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_FALSE(obj("v0").active_self());
  // Five items took 300 frames; 59 more make 359 with the drone still there, and frame 360 is the
  // one on which it leaves.
  frames(59);
  EXPECT_TRUE(at_goal());
  frames(1);
  EXPECT_FALSE(at_goal());
  EXPECT_EQ(target(), &obj("unload"));
  EXPECT_EQ(comp<ClipPlayer>("clips").clip, "run");
  EXPECT_FALSE(comp<AudioSource>("digging").is_playing());
  EXPECT_EQ(count(), 5);
  EXPECT_EQ(ledger().Energy, 0);  // the first trip is free
}

TEST_P(CollectorDroneTest, UnloadsASecondAfterArrivingAndWaitsThereForEnergy) {
  build();
  buy("drone");
  ASSERT_GT(arrive(), 0);
  seconds(6);
  // The drone left the digging spot on the last frame of the wait above, so at_goal() is false by
  // now and this waits for the second arrival instead of returning at once.
  ASSERT_GT(arrive(), 0);  // at the unloading spot
  frames(59);
  EXPECT_EQ(mined(), 0);
  frames(1);
  EXPECT_EQ(mined(), 5);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(text(), "0");
  EXPECT_EQ(comp<AudioSource>("transfer").play_count, 1);
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(obj("v" + std::to_string(i)).active_self());
  // No energy: it waits at the unloading spot showing what it needs.
  EXPECT_TRUE(obj("need").active_self());
  EXPECT_FALSE(obj("working").active_self());
  EXPECT_EQ(comp<Label>("need_text").text, "4");
  const glm::vec3 waiting_at = obj("drone").world_position();
  seconds(10);
  EXPECT_EQ(obj("drone").world_position(), waiting_at);
  EXPECT_TRUE(at_goal());
  ledger().Energy = 4;  // exactly enough; the next check is at 12 s
  // Banking was 10 s ago, so these 119 frames end one short of 12 s. Energy still at 4 shows that
  // the drone looks at intervals and does not react to the deposit at once.
  frames(2 * 60 - 1);
  EXPECT_EQ(ledger().Energy, 4);
  frames(1);
  EXPECT_EQ(ledger().Energy, 0);
  EXPECT_TRUE(obj("working").active_self());
  EXPECT_FALSE(obj("need").active_self());
  EXPECT_FALSE(at_goal());
  EXPECT_EQ(target(), &obj("spot"));
  frames(1);
  EXPECT_NE(obj("drone").world_position(), waiting_at);
}

TEST_P(CollectorDroneTest, PaysEachLaterTripOnceAndBanksDoubleUnderTheBoost) {
  build();
  ledger().Energy = 100;
  buy("drone");
  for (int trip = 1; trip <= 3; ++trip) {
    // One trip is about 14 units each way at 2 units a second, plus 6 s of digging and 1 s of
    // unloading: some 21 s, well inside the limit of 3600 frames.
    ASSERT_GT(frames_until([&] { return comp<AudioSource>("transfer").play_count == trip; }), 0);
    EXPECT_EQ(ledger().Energy, 100 - 4 * trip);  // paid right after banking
    if (trip == 2) {
      EXPECT_EQ(mined(), 5 + 10);
    }
    if (trip == 1) boost() = 1000;  // on at the second unloading
  }
}

TEST_P(CollectorDroneTest, DronePlacedAtItsSpotStartsDiggingOnItsFirstFrame) {
  // Half a unit from the spot at x = 10, which is within the arrival distance of 1, so no flight
  // is needed.
  build({9.5f, 1, 0});
  buy("drone");
  frames(1);
  EXPECT_TRUE(at_goal());
  EXPECT_TRUE(comp<AudioSource>("digging").is_playing());
}

TEST_P(CollectorDroneTest, FlyingAndDiggingRunOnGameTime) {
  set_speed(1.5f);
  build({9.5f, 1, 0});
  buy("drone");
  frames(1);
  // 6 s at 60 frames a second and speed 1.5 is 6 * 60 / 1.5 = 240 frames; stopping one short finds
  // the drone still digging.
  frames(240 - 1);  // 6 game seconds of digging
  EXPECT_TRUE(at_goal());
  frames(1);
  EXPECT_FALSE(at_goal());
  // 2 units a game second: 0.05 a frame at 1.5.
  const glm::vec3 p = obj("drone").world_position();
  frames(1);
  EXPECT_NEAR(glm::distance(obj("drone").world_position(), p), 2 * 1.5f / 60, 1e-4f);
}

TEST_P(CollectorDroneTest, SwitchedOffWhileDiggingItDigsOnWhenSwitchedOn) {
  build({9.5f, 1, 0});
  buy("drone");
  frames(1);
  seconds(2.5);
  // Switched off with digging half done. The count must still end at 5, so the items dug before
  // the break are neither lost nor dug again.
  obj("drone").set_active(false);
  seconds(5);
  obj("drone").set_active(true);
  ASSERT_GT(frames_until([&] { return !at_goal(); }), 0);
  EXPECT_EQ(count(), 5);
  EXPECT_EQ(target(), &obj("unload"));
}

// The type name becomes the suffix of each test's name, so it has to be unique in this list and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Drones, CollectorDroneTest,
    ::testing::Values(
        DroneKind{"Crystal_Drone", "i_Crystal_S", "local_Crystal_S", "Crystal_S", &GameController::D_Crystal_S},
        DroneKind{"GoldDrone", "i_Gold_S", "local_Gold_S", "Gold", &GameController::D_Gold_S}),
    [](const auto& case_info) { return std::string(case_info.param.type); });

}  // namespace
}  // namespace ob
