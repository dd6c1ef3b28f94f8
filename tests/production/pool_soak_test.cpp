// Hours of play on a whole base: the astronaut, thieves of every kind, the
// loader and the route drones take pickups while the spawners bring them back.
// Every pickup is always either in play or in exactly one place of its own
// spawner's pool, and no pickup ever appears or vanishes.
#include "support/engine_fixture.hpp"

#include "avatar/asteroid.hpp"
#include "avatar/barell.hpp"
#include "avatar/crystal.hpp"
#include "avatar/gold.hpp"
#include "core/game_controller.hpp"
#include "platform/nav_scene.hpp"
#include "production/asteroid_drone_2.hpp"
#include "production/base_scene.hpp"
#include "production/crystal_drone_2.hpp"
#include "production/gold_drone_2.hpp"
#include "production/heavy_machinery.hpp"
#include "production/heavy_machinery_cry.hpp"
#include "production/heavy_machinery_gold.hpp"
#include "production/loader.hpp"
#include "production/oil_spawn.hpp"
#include "production/probes.hpp"

#include <random>
#include <unordered_map>

namespace ob {
namespace {

// Plays three game hours on a full base and checks after every frame that no pickup is lost or
// held twice. SetUp() records each pickup with the pool of its own spawner, and check() compares
// those records with what the pools hold now. The test body keeps the takers moving and the
// machines supplied, and stops at the first broken rule. It also counts takes and returns, because
// the rule would hold trivially in a scene where nothing happened.
class PoolSoakTest : public test::EngineFixture {
 protected:
  struct Tracked {
    GameObject* pickup;
    // Points at the spawner's own vector, not at a copy, so check() sees its present contents; the
    // spawner has to outlive the test's use of it.
    const std::vector<GameObject*>* pool;  // its spawner's
    bool was_active;
    int returns = 0;  // times it came back into play
  };

  void SetUp() override {
    ptest::BaseConfig c;
    c.astronaut_and_thieves = true;
    c.heavy_per_kind = 2;
    c.oil_period = 3;
    c.heavy_period = 4;
    load_text(ptest::base_scene(c));
    frames(1);
    for (auto& o : world().objects()) {
      const std::vector<GameObject*>* pool = nullptr;
      if (auto* b = o->get<Barell>()) pool = &b->OilSpawn->Barell_S;
      if (auto* p = o->get<Crystal>()) pool = &p->HeavyMachineryCry->Rock_S;
      if (auto* p = o->get<Gold>()) pool = &p->HeavyMachineryGold->Rock_S;
      if (auto* p = o->get<Asteroid>()) pool = &p->HeavyMachinery->Rock_S;
      if (!pool) continue;
      index_[o] = tracked_.size();
      tracked_.push_back({o, pool, o->active_self()});
      // Each pool is listed once however many pickups share it. A pool listed twice would be
      // walked twice, and its pickups would be reported as being there 2 times.
      if (std::find(pools_.begin(), pools_.end(), pool) == pools_.end()) pools_.push_back(pool);
    }
    // A fatal failure in SetUp() keeps the test body from running, so check() is not reached with
    // counts_ still unsized.
    ASSERT_EQ(tracked_.size(), 80u);
    ASSERT_EQ(pools_.size(), 7u);  // the oil field and two machines per rock kind
    counts_.resize(tracked_.size());
  }

  // The invariant, as a message naming the first pickup that breaks it.
  std::string check() {
    // Counts are rebuilt from the pools on each call: a pickup pushed twice ends at 2 and a lost
    // one at 0, and both fail the test for 1 below.
    std::fill(counts_.begin(), counts_.end(), 0);
    for (const auto* pool : pools_)
      for (GameObject* e : *pool) {
        auto it = index_.find(e);
        if (it == index_.end()) return "a pool holds something that is not a pickup";
        if (tracked_[it->second].pool != pool) return e->id + " is in another spawner's pool";
        ++counts_[it->second];
      }
    for (size_t i = 0; i < tracked_.size(); ++i) {
      Tracked& t = tracked_[i];
      const bool active = t.pickup->active_self();
      if (t.pickup->destroyed()) return t.pickup->id + " was destroyed";
      if (active && counts_[i] != 0) return t.pickup->id + " is in play and in its pool";
      if (!active && counts_[i] != 1)
        return t.pickup->id + " is out of play and in its pool " + std::to_string(counts_[i]) + " times";
      // A return is a change from inactive to active between two calls, so this depends on check()
      // running after every frame. A pickup taken and brought back within one frame is not
      // counted.
      if (active && !t.was_active) ++t.returns;
      t.was_active = active;
    }
    return {};
  }

  // Searches the world and not tracked_, so it also finds a pickup created during play. check()
  // would miss such a pickup for as long as it stayed out of the pools.
  size_t pickups_in_scene() {
    size_t n = 0;
    for (auto& o : world().objects())
      if (!o->destroyed() && (o->get<Barell>() || o->get<Crystal>() || o->get<Gold>() || o->get<Asteroid>())) ++n;
    return n;
  }

  std::vector<Tracked> tracked_;
  std::unordered_map<const GameObject*, size_t> index_;
  std::vector<const std::vector<GameObject*>*> pools_;
  std::vector<int> counts_;
};

TEST_F(PoolSoakTest, EveryPickupIsInPlayOrInItsPoolExactlyOnceForHoursOfPlay) {
  // The fixed seed makes the walks and the thieves' moves repeat from run to run, so a failure can
  // be reproduced.
  std::mt19937 rng(7);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto& ledger = comp<GameController>("ledger");
  auto& walker = comp<NavAgent>("walker");
  const char* thieves[] = {"thief_Thief", "thief_Thief_Crystal_S", "thief_Thief_Gold", "thief_Thief_Asteroid"};

  int walker_takes = 0, loader_takes = 0, drone_takes = 0;
  auto& loader = comp<Loader>("loader0");
  auto& crystal_drone = comp<Crystal_Drone_2>("rdrone_crystal0");
  auto& gold_drone = comp<Gold_Drone_2>("rdrone_gold0");
  auto& rock_drone = comp<Asteroid_Drone_2>("rdrone_asteroid0");
  auto drone_load = [&] { return crystal_drone.i_Crystal_S + gold_drone.i_Gold_S + rock_drone.i_Asteroid_S; };
  int loader_before = 0, drones_before = 0;
  const double hours = 3;
  double next_thief_move = 0, next_refill = 0;
  uint64_t frame = 0;
  std::string broken;
  for (int hour = 0; hour < hours && broken.empty(); ++hour) {
    // Speeds go 1, 1.5, 1. The hours are game time, so at 60 frames a second the middle one takes
    // 144,000 frames and the others 216,000 each.
    engine().process().time_scale = hour % 2 ? 1.5f : 1.0f;
    const double end = world().time().time + 3600;
    while (world().time().time < end) {
      const double now = world().time().time;
      if (!walker.has_path()) walker.set_destination({uniform(-28, 28), 0, uniform(-28, 28)});
      if (now >= next_thief_move) {
        next_thief_move = now + 2;
        for (int k = 0; k < 4; ++k) {
          // The index k picks both the thief and the field, so the thieves array has to keep the
          // order of kFields.
          const ptest::Field& f = ptest::kFields[k];
          const glm::vec3 p = f.at(std::uniform_int_distribution<int>(0, 19)(rng));
          obj(thieves[k]).set_world_position(p + glm::vec3(uniform(-0.5f, 0.5f), 0, uniform(-0.5f, 0.5f)));
        }
      }
      if (now >= next_refill) {
        next_refill = now + 20;
        // The astronaut banks its load now and then; the machines get oil and energy.
        walker_takes += ledger.Barrel_S + ledger.Crystal_S + ledger.Gold_S + ledger.Meteorite_S / 2;
        // Cleared only after it was added to walker_takes, so each refill counts what came in
        // since the last one. A load still carried at the end is not counted.
        ledger.Barrel_S = ledger.Crystal_S = ledger.Gold_S = ledger.Meteorite_S = 0;
        if (ledger.D_Barrel_S < 50) ledger.Add_Deposit_D_Barrel_S(50);
        if (ledger.Energy < 50) ledger.Add_Energy(50);
      }
      frames(1);
      ++frame;
      // Only a rise counts as taking: 3 to 5 adds 2, while unloading from 5 to 0 adds nothing.
      loader_takes += std::max(0, loader.barrels_aboard() - loader_before);
      // The three drones share one sum, so a pickup by one can be hidden by another unloading in
      // the same frame; the total is a lower bound.
      drone_takes += std::max(0, drone_load() - drones_before);
      loader_before = loader.barrels_aboard();
      drones_before = drone_load();
      broken = check();
      if (!broken.empty()) break;
      // This walks every object in the scene, so it runs on each 600th frame; the count after the
      // loop covers the frames left over.
      if (frame % 600 == 0 && pickups_in_scene() != 80u) broken = "the number of pickups changed";
    }
  }
  ASSERT_EQ(broken, "") << "at game time " << world().time().time;
  EXPECT_EQ(pickups_in_scene(), 80u);

  // Every kind of taker took part, and the spawners kept bringing pickups back.
  EXPECT_GT(walker_takes, 50);
  EXPECT_GT(loader_takes, 50);
  EXPECT_GT(drone_takes, 50);
  for (const char* t : thieves) EXPECT_GT(comp<Taker_Probe>(t).received.size(), 50u) << t;
  EXPECT_GT(ledger.D_Barrel_S, 0);
  int returns[4] = {};
  // Pickups are sorted into kinds by the start of their id, which adds both machines of a rock
  // kind together.
  for (auto& t : tracked_)
    for (int k = 0; k < 4; ++k)
      if (t.pickup->id.starts_with(ptest::kFields[k].kind)) returns[k] += t.returns;
  for (int k = 0; k < 4; ++k) EXPECT_GT(returns[k], 200) << ptest::kFields[k].kind;
}

}  // namespace
}  // namespace ob
