// An hour of a base with every machine: the deposits and energy change by
// exactly the payments and payouts that the machines were seen to make.
//
// Each machine's events are read from its own observable effects, reset after
// every frame so that each one is seen once: a driller's spinner set to -350
// (a barrel paid) and its rate label written (a payout); the pump's and the
// battery's labels; the power station's animation speed; a rock spawner's
// label (oil paid); the rig's progress bar; the robots' and drones' transfer
// sounds and working displays. Whether the boost doubled a payout is read from
// the boost timer after the frame, which is what the ledger saw.
#include "support/engine_fixture.hpp"

#include "core/game_controller.hpp"
#include "core/resource_kind.hpp"
#include "core/save_keys.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/ui.hpp"
#include "production/asteroid_drone_2.hpp"
#include "production/base_scene.hpp"
#include "production/crystal_drone.hpp"
#include "production/crystal_drone_2.hpp"
#include "production/driller_asteroid.hpp"
#include "production/driller_crystal_s.hpp"
#include "production/driller_gold.hpp"
#include "production/exchange.hpp"
#include "production/gold_drone.hpp"
#include "production/gold_drone_2.hpp"
#include "production/heavy_machinery.hpp"
#include "production/loader.hpp"
#include "production/miner.hpp"
#include "production/probes.hpp"

#include <array>
#include <map>
#include <random>

namespace ob {
namespace {

enum Counter { Barrels, Crystals, Meteorites, GoldUnits, Energy, kCounters };
const char* const kNames[] = {"barrels", "crystals", "meteorites", "gold", "energy"};
constexpr float kUnseen = -1;

class LedgerBalanceTest : public test::EngineFixture {
 protected:
  void SetUp() override {
    const std::array<int, kCounters> seeds{30, 250, 150, 150, 10};
    const LevelKey keys[] = {LevelKey::D_Barrel_S, LevelKey::D_Crystal_S, LevelKey::D_Meteorite_S, LevelKey::D_Gold_S,
                             LevelKey::Energy};
    for (int k = 0; k < kCounters; ++k) store().set_int(level_key(keys[k], 0), seeds[k]);
    expected_ = seeds;
    ptest::BaseConfig c;
    c.miners = 3;  // one per combination of flags
    load_text(ptest::base_scene(c));
    reset_marks();
  }

  GameController& ledger() { return comp<GameController>("ledger"); }
  int boost() { return engine().process().get<BoostTimer>().X2 > 0 ? 2 : 1; }
  std::array<int, kCounters> actual() {
    auto& g = ledger();
    return {g.D_Barrel_S, g.D_Crystal_S, g.D_Meteorite_S, g.D_Gold_S, g.Energy};
  }
  void note(const std::string& what) { ++events_[what]; }

  // Label texts, animation speeds, spinners and working displays back to a
  // mark that the machines overwrite when they act.
  void reset_marks() {
    for (const char* id : {"drill_asteroid0", "drill_crystal0", "drill_gold0", "pump0", "battery0", "hm_crystal0",
                           "hm_gold0", "hm_asteroid0"})
      comp<Label>(id).text.clear();
    for (const char* id : {"drill_asteroid0_spin", "drill_crystal0_spin", "drill_gold0_spin"})
      comp<Rotate>(id).Z = kUnseen;
    comp<AnimationRig>("station0").speed = kUnseen;
    comp<AnimationRig>("rig0_bar").speed = kUnseen;
    for (const char* id : {"cdrone_crystal0", "cdrone_gold0", "rdrone_crystal0", "rdrone_gold0", "rdrone_asteroid0"})
      obj(std::string(id) + "_working").set_active(false);
  }

  bool wrote(const char* label) { return !comp<Label>(label).text.empty(); }
  int sounds(const std::string& id) { return comp<AudioSource>(id).play_count; }

  // One frame's events, from what the machines left behind.
  void observe() {
    const int b = boost();
    const struct {
      const char* id;
      Counter into;
      int amount;
    } drillers[] = {{"drill_asteroid0", Meteorites, comp<Driller_Asteroid>("drill_asteroid0").Add_Asteroid_S},
                    {"drill_crystal0", Crystals, comp<Driller_Crystal_S>("drill_crystal0").Add_Crystal_S},
                    {"drill_gold0", GoldUnits, comp<Driller_Gold>("drill_gold0").Add_Gold}};
    for (const auto& d : drillers) {
      if (wrote(d.id)) expected_[d.into] += d.amount * b, note("driller payout");
      const float z = comp<Rotate>(std::string(d.id) + "_spin").Z;
      if (z == -350) expected_[Barrels] -= 1, note("driller barrel");
      if (z == 0) note("driller idle");
    }
    if (wrote("pump0")) expected_[Barrels] += 2 * b, note("pump");

    // The station pays out in the frame in which its next cycle or oil check begins.
    const float station = comp<AnimationRig>("station0").speed;
    if (station != kUnseen) {
      if (station_working_) expected_[Energy] += 2 * b, note("station payout");
      station_working_ = station > 0;
      if (station_working_) expected_[Barrels] -= 1, note("station barrel");
      else note("station idle");
    }
    // The battery writes its label as each cycle begins; every cycle after the first follows a payout.
    if (wrote("battery0")) {
      if (battery_started_) expected_[Energy] += b, note("battery");
      battery_started_ = true;
    }
    for (const char* hm : {"hm_crystal0", "hm_gold0", "hm_asteroid0"})
      if (wrote(hm)) expected_[Barrels] -= 1, note("rock spawner oil");
    if (comp<AnimationRig>("rig0_bar").speed == 0.05f) expected_[Energy] -= 1, note("rig");

    for (int i = 0; i < 3; ++i) {
      const std::string id = "miner" + std::to_string(i);
      auto& m = comp<Miner>(id);
      if (sounds(id + "_transfer") > miner_banks_[i]) {
        miner_banks_[i] = sounds(id + "_transfer");
        if (m.dig_Crystal_S) expected_[Crystals] += miner_load_[i] * b;
        if (m.dig_Asteroid_S) expected_[Meteorites] += miner_load_[i] * b;
        if (m.dig_Gold) expected_[GoldUnits] += miner_load_[i] * b;
        note("miner");
      }
      miner_load_[i] = m.Rock_S;
    }
    auto& loader = comp<Loader>("loader0");
    if (loader.point_index() == 0 && loader_point_ == static_cast<int>(loader.Point_S.size()) - 1)
      expected_[Barrels] += loader_aboard_ * b, note("loader");
    loader_point_ = loader.point_index();
    loader_aboard_ = loader.barrels_aboard();

    const struct {
      const char* id;
      Counter into;
      int worth;
      int count;
      int energy;
    } drones[] = {
        {"cdrone_crystal0", Crystals, 1, comp<Crystal_Drone>("cdrone_crystal0").i_Crystal_S,
         comp<Crystal_Drone>("cdrone_crystal0").Needed_Energy},
        {"cdrone_gold0", GoldUnits, 1, comp<GoldDrone>("cdrone_gold0").i_Gold_S,
         comp<GoldDrone>("cdrone_gold0").Needed_Energy},
        {"rdrone_crystal0", Crystals, 1, comp<Crystal_Drone_2>("rdrone_crystal0").i_Crystal_S,
         comp<Crystal_Drone_2>("rdrone_crystal0").Needed_Energy},
        {"rdrone_gold0", GoldUnits, 1, comp<Gold_Drone_2>("rdrone_gold0").i_Gold_S,
         comp<Gold_Drone_2>("rdrone_gold0").Needed_Energy},
        {"rdrone_asteroid0", Meteorites, 2, comp<Asteroid_Drone_2>("rdrone_asteroid0").i_Asteroid_S,
         comp<Asteroid_Drone_2>("rdrone_asteroid0").Needed_Energy},
    };
    for (size_t i = 0; i < std::size(drones); ++i) {
      const auto& d = drones[i];
      const std::string id = d.id;
      if (sounds(id + "_transfer") > drone_banks_[i]) {
        drone_banks_[i] = sounds(id + "_transfer");
        expected_[d.into] += d.worth * drone_load_[i] * b;
        note("drone bank");
      }
      drone_load_[i] = d.count;
      if (obj(id + "_working").active_self()) expected_[Energy] -= d.energy, note("drone energy");
    }
    reset_marks();
  }

  // The player trades at the exchange now and then, with random kinds.
  void trade(std::mt19937& rng) {
    const char* give[] = {"Give_Barrel_S", "Give_Crystal_S", "Give_Meteorit_S", "Give_Gold_S"};
    const char* send[] = {"Send_Barrel_S", "Send_Crystal_S", "Send_Meteorit_S", "Send_Gold_S"};
    const int g = std::uniform_int_distribution<int>(0, 3)(rng), s = std::uniform_int_distribution<int>(0, 3)(rng);
    GameObject& panel = obj("exchange0");
    panel.send_message(give[g]);
    panel.send_message(send[s]);
    const int made = sounds("exchange0_transfer"), refused = sounds("exchange0_error");
    panel.send_message("Play_Exchange");
    if (sounds("exchange0_transfer") > made) {
      expected_[g] -= 100;
      expected_[s] += 10 * boost();
      note("trade");
    } else {
      ASSERT_EQ(sounds("exchange0_error"), refused + 1);
      note("refused trade");
    }
  }

  std::array<int, kCounters> expected_{};
  std::map<std::string, int> events_;
  bool station_working_ = false, battery_started_ = false;
  int miner_banks_[3] = {}, miner_load_[3] = {};
  int loader_point_ = 0, loader_aboard_ = 0;
  int drone_banks_[5] = {}, drone_load_[5] = {};
};

TEST_F(LedgerBalanceTest, AnHourOfEveryMachineMovesTheDepositsByExactlyWhatTheMachinesDid) {
  std::mt19937 rng(11);
  double next_boost = 120, next_trade = 45;
  while (world().time().time < 3600) {
    engine().process().time_scale = world().time().time < 1800 ? 1.0f : 1.5f;
    const double now = world().time().time;
    if (now >= next_boost) {
      next_boost = now + 300;
      engine().process().get<BoostTimer>().X2 = 60;
    }
    if (now >= next_trade) {
      next_trade = now + 90;
      trade(rng);
    }
    frames(1);
    observe();
    const auto got = actual();
    for (int k = 0; k < kCounters; ++k) {
      ASSERT_EQ(got[k], expected_[k]) << kNames[k] << " at game time " << world().time().time;
      ASSERT_GE(got[k], 0) << kNames[k];
    }
  }
  // What the ledger holds is what the store holds.
  const LevelKey keys[] = {LevelKey::D_Barrel_S, LevelKey::D_Crystal_S, LevelKey::D_Meteorite_S, LevelKey::D_Gold_S,
                           LevelKey::Energy};
  for (int k = 0; k < kCounters; ++k) EXPECT_EQ(store().get_int(level_key(keys[k], 0)), expected_[k]) << kNames[k];
  // Every machine took part, and the starved states came up too.
  for (const char* e : {"driller payout", "driller barrel", "driller idle", "pump", "station payout", "station barrel",
                        "station idle", "battery", "rock spawner oil", "rig", "miner", "loader", "drone bank",
                        "drone energy", "trade", "refused trade"})
    EXPECT_GT(events_[e], 0) << e;
}

}  // namespace
}  // namespace ob
