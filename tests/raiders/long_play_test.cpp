// Two game hours of a level-like base: thieves, raiders, energy and paid
// turrets, income and production. Nothing runs below zero where it must not,
// every thief keeps coming back, and nothing piles up.
#include "support/agent_watch.hpp"
#include "support/engine_fixture.hpp"

#include "raiders/add_money.hpp"
#include "core/game_controller.hpp"
#include "core/money_controller.hpp"
#include "raiders/thief.hpp"
#include "raiders/thief_arena.hpp"
#include "raiders/thief_teleport.hpp"
#include "raiders/turret.hpp"
#include "raiders/turret_2.hpp"
#include "platform/nav_scene.hpp"

#include <algorithm>
#include <map>
#include <string>

namespace ob {
namespace {

class LongPlayTest : public test::EngineFixture {
 protected:
  LongPlayTest() : EngineFixture(OREBASE_TEST_SCENES) {}
};

struct Track {
  bool in_play = false;
  double since = 0;         // game time of the last change
  double longest_in = 0;    // longest raid
  double longest_out = 0;   // longest wait between raids
  int appearances = 0;
  int deaths = 0;
  int most_carried = 0;
};

TEST_F(LongPlayTest, TwoGameHoursOfRaidsStayWithinBounds) {
  store().set_int("Energy0", 30);
  store().set_int("D_Crystal_S0", 200);
  store().set_int("D_Gold_S0", 500);
  load("raid_level");
  frames(1);
  ASSERT_TRUE(comp<Button>("speed_button").press());  // the player plays at 1.5
  ASSERT_EQ(engine().process().time_scale, 1.5f);

  const char* kThieves[] = {"thief_oil", "thief_crystal", "raider_a", "raider_b"};
  std::map<std::string, Track> tracks;
  auto& ledger = comp<GameController>("ledger");
  auto& money = comp<Money_Controller>("money");
  auto& paid = comp<Button>("paid_button");
  const size_t objects_at_start = world().live_object_count();
  size_t most_objects = 0;
  size_t most_routines[2] = {0, 0};  // first hour, second hour
  int lowest = 0;
  std::map<std::string, int> power_changes;
  std::map<std::string, bool> powered;
  double next_purchase = 60;
  test::AgentWatch still{30};

  constexpr double kEnd = 2 * 3600;
  while (world().time().time < kEnd) {
    frames(1);
    const double t = world().time().time;
    for (const char* id : kThieves) {
      Track& k = tracks[id];
      const bool now = obj(id).active_self();
      if (const Thief* th = obj(id).get<Thief>()) k.most_carried = std::max(k.most_carried, th->shown_models());
      if (now == k.in_play) continue;
      if (now) {
        ++k.appearances;
        k.longest_out = std::max(k.longest_out, t - k.since);
      } else {
        k.longest_in = std::max(k.longest_in, t - k.since);
        const float health = obj(id).get<Thief>() ? obj(id).get<Thief>()->Health : obj(id).get<Thief_Arena>()->Health;
        k.deaths += health <= 0;
      }
      k.in_play = now;
      k.since = t;
    }
    for (const char* id : {"turret_oil", "turret_crystal"}) {
      const bool w = comp<Turret>(id).Working;
      if (powered.count(id) && powered[id] != w) ++power_changes[id];
      powered[id] = w;
    }
    lowest = std::min({lowest, ledger.D_Barrel_S, ledger.D_Crystal_S, ledger.D_Meteorite_S, ledger.D_Gold_S,
                       ledger.Energy, money.Money});
    most_objects = std::max(most_objects, world().live_object_count());
    size_t& routines = most_routines[t < kEnd / 2 ? 0 : 1];
    routines = std::max(routines, world().scheduler().live_count());
    still.look(world());
    if (t >= next_purchase) {  // the player taps the paid turret's button once a minute
      paid.press();
      next_purchase += 60;
    }
  }

  EXPECT_EQ(lowest, 0) << "a stock went below zero";
  EXPECT_EQ(store().get_int("D_Crystal_S0"), ledger.D_Crystal_S);
  EXPECT_EQ(store().get_int("D_Gold_S0"), ledger.D_Gold_S);
  EXPECT_EQ(store().get_int("Energy0"), ledger.Energy);
  EXPECT_EQ(store().get_int("Money0"), money.Money);
  EXPECT_EQ(engine().process().time_scale, 1.5f);

  int deaths = 0;
  for (const char* id : kThieves) {
    SCOPED_TRACE(id);
    const Track& k = tracks[id];
    const int longest_pause = comp<Thief_Teleport>(std::string(id) + "_spawn").Max_Time_Out;
    // Every wait ends with its spawner's pause (the very first one with the generator's delay at most).
    EXPECT_LE(k.longest_out, std::max<double>(longest_pause, comp<AddMoney>("generator").Enable_Thief_in) + 0.1);
    EXPECT_LE(k.longest_in, 90);  // no raid stalls
    EXPECT_GE(k.appearances, static_cast<int>(kEnd / (90 + longest_pause)));
    EXPECT_GT(k.deaths, 0);
    EXPECT_LE(k.deaths, k.appearances);
    deaths += k.deaths;
  }
  EXPECT_GT(tracks["thief_oil"].most_carried, 0);
  EXPECT_GT(tracks["thief_crystal"].most_carried, 0);
  EXPECT_GT(comp<AudioSource>("raider_a").play_count, 0);  // thefts happened
  EXPECT_GT(comp<AudioSource>("raider_b").play_count, 0);
  EXPECT_GT(comp<AudioSource>("paid_ok").play_count, 10);  // bought when affordable,
  EXPECT_GT(comp<AudioSource>("paid_error").play_count, 10);  // refused when not
  EXPECT_GT(power_changes["turret_oil"], 2);  // energy ran out and came back
  EXPECT_GT(power_changes["turret_crystal"], 2);

  // One body per death, and each removes itself: at most one per thief at a time.
  size_t bodies_made = 0;
  for (auto& o : world().objects()) bodies_made += o->id.rfind("body#", 0) == 0;
  EXPECT_EQ(bodies_made, static_cast<size_t>(deaths));
  EXPECT_LE(most_objects, objects_at_start + std::size(kThieves));
  // Every body lies where a turret could reach: nothing is shot from afar.
  const std::pair<const char*, float> kGuns[] = {{"turret_oil", 4}, {"turret_crystal", 4}, {"turret_paid", 5}};
  for (auto& o : world().objects()) {
    if (o->id.rfind("body#", 0) != 0) continue;
    float nearest = 1e9f;
    for (const auto& [gun, range] : kGuns)
      nearest = std::min(nearest, glm::distance(o->world_position(), obj(gun).world_position()) - range);
    EXPECT_LT(nearest, 0.5f) << o->id;
  }
  EXPECT_LE(most_routines[1], most_routines[0]) << "routines pile up";
  EXPECT_TRUE(still.findings().empty()) << still.listing();
}

// The watch of long play: an agent that cannot get on is noted once it has stood
// for the limit; one waiting at the end of a cut path, or arrived, is not.
TEST_F(LongPlayTest, TheWatchNotesOnlyAgentsThatStandWithSomewhereToGo) {
  load_text(R"({"objects":[
    {"id":"ground","position":[0,-0.5,0],"collider":{"shape":"box","size":[40,1,40]},"nav":{"walkable":true}},
    {"id":"wall","position":[0,1,5],"collider":{"shape":"box","size":[40,2,1]},"nav":{"obstacle":true}},
    {"id":"stuck","position":[-6,0,-6],"components":[{"type":"NavAgent","fields":{"speed":0}}]},
    {"id":"waiter","position":[0,0,-6],"components":[{"type":"NavAgent"}]},
    {"id":"arrived","position":[6,0,-6],"components":[{"type":"NavAgent"}]}]})",
            "watch");
  frames(1);
  ASSERT_TRUE(comp<NavAgent>("stuck").set_destination({-6, 0, -12}));
  ASSERT_TRUE(comp<NavAgent>("waiter").set_destination({0, 0, 12}));  // beyond the wall
  ASSERT_TRUE(comp<NavAgent>("arrived").set_destination({6, 0, -10}));
  test::AgentWatch still{30};
  for (int i = 0; i < 60 * 29; ++i) {
    frames(1);
    still.look(world());
  }
  EXPECT_TRUE(still.findings().empty()) << still.listing();
  for (int i = 0; i < 60 * 30; ++i) {
    frames(1);
    still.look(world());
  }
  ASSERT_EQ(still.findings().size(), 1u) << still.listing();
  EXPECT_NE(still.findings()[0].find("\"stuck\" stood at (-6.0"), std::string::npos) << still.listing();
}

}  // namespace
}  // namespace ob
