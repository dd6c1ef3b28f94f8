// Route drones fly their circuit, collect the loose pickups of their kind that
// give themselves to them, and drop the load at the last point.
#include "production/machine_fixture.hpp"

#include "platform/audio.hpp"
#include "platform/ui.hpp"
#include "production/asteroid_drone_2.hpp"
#include "production/crystal_drone_2.hpp"
#include "production/gold_drone_2.hpp"

#include <ostream>

namespace ob {
namespace {

using ptest::Json;
using ptest::refer;
using ptest::vec;

// Each RouteKind row describes one drone class, and every TEST_P here runs once per row on a scene
// that build() writes as JSON and loads. The class is known only by name, so the tests read the
// drone's state through reflection and its effects through the ledger, label, displays and
// transfer sound. build() has to come before the other helpers, which look objects up in the
// loaded scene. A circuit costs three energy before take-off and ends with a drop, which drops()
// counts.
struct RouteKind {
  const char* type;
  const char* visuals;
  const char* add;       // its add operation and message
  const char* tag;
  const char* pickup;    // pickup class of its kind
  const char* spawner;   // that pickup's spawner
  int GameController::*deposit;
  int worth;             // per item, on the label and in the deposit
  // With 5 the visuals v1 to v5 can light up; the crystal row has 4, so its v5 stays dark however
  // much is aboard.
  int last_shown;        // highest visual shown with a list of 6
};
std::ostream& operator<<(std::ostream& os, const RouteKind& k) { return os << k.type; }

class RouteDroneTest : public ptest::MachineFixture, public ::testing::WithParamInterface<RouteKind> {
 protected:
  // The route p0..pn, starting at `start`; three pickups of the drone's kind on
  // the leg from p0 to p1 when `pickups`.
  void build(const std::vector<glm::vec3>& points, bool pickups = false, glm::vec3 start = {0, 0.5f, 0}) {
    auto doc = level();
    const RouteKind& k = GetParam();
    Json route = Json::array();
    for (size_t i = 0; i < points.size(); ++i) {
      doc.add("p" + std::to_string(i), vec(points[i].x, points[i].y, points[i].z));
      route.push_back(refer("p" + std::to_string(i)));
    }
    doc.add("spawner", vec(40, 0, 40), k.spawner, {{"Spawn_Time", 10000}, {"Oil_Nedded", 1}});
    if (pickups)
      for (int i = 0; i < 3; ++i) {
        // The items stand at z = 2, 3 and 4 on x = 6, which is on the p0 to p1 leg of kSquare. The
        // reference points into the document's array, so finish with it before the next add(),
        // which may move the elements.
        auto& p = doc.add("item" + std::to_string(i), vec(6, 0.5f, 2.f + i), k.pickup,
                          {{"GameController", refer("ledger", "GameController")},
                           {k.spawner, refer("spawner", k.spawner)}});
        p["colliders"] = {{{"shape", "box"}, {"size", vec(0.3f, 0.3f, 0.3f)}},
                          {{"shape", "sphere"}, {"radius", 0.4f}, {"trigger", true}}};
      }
    Json visuals = Json::array();
    for (int i = 0; i < 6; ++i) {
      doc.display("v" + std::to_string(i), false);
      visuals.push_back(refer("v" + std::to_string(i)));
    }
    doc.audio("transfer");
    doc.label("count_text");
    doc.label("need_text");
    // Both displays start as the reverse of the waiting state, so the first test can tell that
    // they were really switched.
    doc.display("working", true);
    doc.display("need", false);
    auto& d = machine(doc, "drone", k.type,
                      {{k.visuals, visuals},
                       {"Point_S", route},
                       {"GameController", refer("ledger", "GameController")},
                       {"Transfer_Audio", refer("transfer", "AudioSource")},
                       {"local_Text", refer("count_text", "Label")},
                       {"Needed_Energy", 3},
                       {"Need_Energy_Text", refer("need_text", "Label")},
                       {"Working_Box", refer("working")},
                       {"Need_Energy", refer("need")}},
                      vec(start.x, start.y, start.z));
    d["tag"] = k.tag;
    d["collider"] = {{"shape", "sphere"}, {"radius", 0.3f}};
    load_doc(doc);
  }
  Component& drone() { return *obj("drone").get(std::string_view(GetParam().type)); }
  bool stopped() { return write_field(*drone().type().field("Stop_Working"), drone()).get<bool>(); }
  int point() { return write_field(*drone().type().field("Point_S_Index"), drone()).get<int>(); }
  // The transfer sound plays once per drop, even an empty one, so its play count serves as the
  // drop counter.
  int drops() { return comp<AudioSource>("transfer").play_count; }
  int banked() { return ledger().*GetParam().deposit; }
  void give() { ASSERT_EQ(obj("drone").send_message(GetParam().add), 1); }
  // Steps before it checks, so a condition that already holds still takes one frame and returns 1.
  // The default limit is 3600 frames, a minute of play; running out returns -1, hence the callers'
  // comparison with 0.
  template <class F>
  int frames_until(F done, int limit = 60 * 60) {
    for (int f = 1; f <= limit; ++f) {
      frames(1);
      if (done()) return f;
    }
    return -1;
  }
};

// The default start (0, 0.5, 0) is the fourth corner, so each leg of the first circuit is 6 long;
// later circuits begin with the diagonal from the last point to the first.
const std::vector<glm::vec3> kSquare{{6, 0.5f, 0}, {6, 0.5f, 6}, {0, 0.5f, 6}};

TEST_P(RouteDroneTest, FirstCircuitWaitsAtTheStartUntilItsEnergyIsPaid) {
  build(kSquare);
  buy("drone");
  frames(1);
  EXPECT_TRUE(stopped());
  EXPECT_TRUE(obj("need").active_self());
  EXPECT_FALSE(obj("working").active_self());
  EXPECT_EQ(comp<Label>("need_text").text, "3");
  seconds(10);
  EXPECT_EQ(obj("drone").world_position(), glm::vec3(0, 0.5f, 0));
  ledger().Energy = 3;  // polled at 12 s
  // 1 + 600 + 119 = 720 frames leave it waiting; the 721st, 12 s after the first, takes the
  // payment.
  frames(2 * 60 - 1);
  EXPECT_TRUE(stopped());
  frames(1);
  EXPECT_FALSE(stopped());
  EXPECT_EQ(ledger().Energy, 0);
  EXPECT_TRUE(obj("working").active_self());
  EXPECT_FALSE(obj("need").active_self());
}

TEST_P(RouteDroneTest, CollectsThePickupsOnItsRouteAndDropsThemAtTheLastPoint) {
  build(kSquare, /*pickups=*/true);
  ledger().Energy = 6;
  buy("drone");
  ASSERT_GT(frames_until([&] { return drops() == 1; }), 0);
  const int w = GetParam().worth;
  EXPECT_EQ(banked(), 3 * w);
  EXPECT_EQ(comp<Label>("count_text").text, "0");
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(obj("v" + std::to_string(i)).active_self());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(obj("item" + std::to_string(i)).active_self());
  EXPECT_LT(glm::distance(obj("drone").world_position(), kSquare.back()), 0.1f + 1e-4f);
  EXPECT_TRUE(stopped());
  // A second's rest, then the next circuit is paid and it flies straight back to the first point.
  frames(59);
  EXPECT_EQ(ledger().Energy, 3);
  frames(1);
  EXPECT_EQ(ledger().Energy, 0);
  EXPECT_EQ(point(), 0);
  // The index moves on to 1 when the first point is reached, and the drop count must stay at 1,
  // since only the last point unloads.
  ASSERT_GT(frames_until([&] { return point() == 1; }), 0);
  EXPECT_EQ(drops(), 1);
}

TEST_P(RouteDroneTest, LabelShowsWhatTheLoadIsWorthAndTheBoostDoublesTheDrop) {
  build(kSquare, /*pickups=*/true);
  ledger().Energy = 3;
  buy("drone");
  ASSERT_GT(frames_until([&] { return obj("item2").active_self() == false; }), 0);
  EXPECT_EQ(comp<Label>("count_text").text, std::to_string(3 * GetParam().worth));
  // Switched on only once the load is aboard, so the doubling has to happen at the drop: three
  // asteroids at 2 each bank 12.
  boost() = 1000;
  ASSERT_GT(frames_until([&] { return drops() == 1; }), 0);
  EXPECT_EQ(banked(), 6 * GetParam().worth);
}

TEST_P(RouteDroneTest, RouteOfOnePointDropsOnEveryArrivalEvenWithNothingAboard) {
  build({{3, 0.5f, 0}});
  ledger().Energy = 9;
  buy("drone");
  ASSERT_GT(frames_until([&] { return drops() == 1; }), 0);
  EXPECT_EQ(banked(), 0);
  EXPECT_EQ(ledger().Energy, 6);
  frames(60);  // rest, then the next circuit is paid and it is there already
  EXPECT_EQ(ledger().Energy, 3);
  give();
  // The drone already stands on its only point, so the drop is due within three frames and
  // includes the item just given.
  ASSERT_GT(frames_until([&] { return drops() == 2; }, 3), 0);
  EXPECT_EQ(banked(), GetParam().worth);
  frames(60);
  EXPECT_EQ(ledger().Energy, 0);
}

TEST_P(RouteDroneTest, ItemsGivenWhileItWaitsCountAndShowTheirVisualByItsRule) {
  build(kSquare);
  buy("drone");
  frames(1);
  // Seven items outnumber the six visuals. After n items v1 to vn are lit, capped at last_shown:
  // five crystals still leave v5 dark.
  for (int n = 1; n <= 7; ++n) {
    give();
    EXPECT_EQ(comp<Label>("count_text").text, std::to_string(n * GetParam().worth));
    for (int i = 1; i <= 5; ++i)
      EXPECT_EQ(obj("v" + std::to_string(i)).active_self(), i <= n && i <= GetParam().last_shown) << n << " " << i;
  }
  EXPECT_FALSE(obj("v0").active_self());
  ledger().Energy = 3;
  ASSERT_GT(frames_until([&] { return drops() == 1; }), 0);
  EXPECT_EQ(banked(), 7 * GetParam().worth);  // items beyond the visuals still count
}

TEST_P(RouteDroneTest, FliesOnGameTime) {
  set_speed(1.5f);
  build(kSquare);
  ledger().Energy = 3;
  buy("drone");
  // Two frames get payment and take-off out of the way. The next covers 5 * 1.5 / 60 = 0.125, and
  // a 6-unit leg takes 48 such steps, so no corner shortens the one measured.
  frames(2);
  const glm::vec3 p = obj("drone").world_position();
  frames(1);
  EXPECT_NEAR(glm::distance(obj("drone").world_position(), p), 5 * 1.5f / 60, 1e-4f);
}

TEST_P(RouteDroneTest, SwitchedOffWhileWaitingForEnergyItKeepsWaitingWhenSwitchedOn) {
  build(kSquare);
  buy("drone");
  frames(1);
  obj("drone").set_active(false);
  frames(1);
  obj("drone").set_active(true);
  frames(1);
  // The energy arrives only after the drone is back on, so a payment within 3 s shows that it is
  // checking for energy again.
  ledger().Energy = 3;
  seconds(3);
  EXPECT_FALSE(stopped());
  EXPECT_EQ(ledger().Energy, 0);
}

// The values follow RouteKind's field order. The class name becomes the test's suffix, which
// GoogleTest requires to be unique and free of characters other than letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Drones, RouteDroneTest,
                         ::testing::Values(RouteKind{"Asteroid_Drone_2", "local_Asteroid_S", "Add_Asteroid_S",
                                                     "Asteroid_Drone", "Asteroid", "HeavyMachinery",
                                                     &GameController::D_Meteorite_S, 2, 5},
                                           RouteKind{"Crystal_Drone_2", "local_Crystal_S", "Add_Crystal",
                                                     "Crystal_Drone", "Crystal", "HeavyMachineryCry",
                                                     &GameController::D_Crystal_S, 1, 4},
                                           RouteKind{"Gold_Drone_2", "local_Gold_S", "Add_Gold_S", "Gold_Drone",
                                                     "Gold", "HeavyMachineryGold", &GameController::D_Gold_S, 1, 5}),
                         [](const auto& case_info) { return std::string(case_info.param.type); });

}  // namespace
}  // namespace ob
