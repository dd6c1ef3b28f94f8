// Worker robots on the navigation mesh: the miner shuttles between its two
// triggers, the loader drives its loop picking up barrels.
#include "production/machine_fixture.hpp"

#include "avatar/barell.hpp"
#include "platform/audio.hpp"
#include "platform/nav_scene.hpp"
#include "production/loader.hpp"
#include "production/miner.hpp"
#include "production/oil_spawn.hpp"

namespace ob {
namespace {

using ptest::Json;
using ptest::refer;
using ptest::vec;

// ---- the miner ------------------------------------------------------------------------------

struct MinerSetup {
  // Each flag opens one deposit to the miner; the defaults open all three.
  bool crystal = true, asteroid = true, gold = true;
  int max = 5;
};

class MinerTest : public ptest::MachineFixture {
 protected:
  // Both ends lie 10 units from the start, so at speed 4 the first walk takes about 2.5 seconds
  // and a full crossing about 5. The frame limits in the tests are set well above that.
  void build(const MinerSetup& s) {
    auto doc = level();
    doc.add("toRock", vec(10, 0, 0));
    doc.add("toBase", vec(-10, 0, 0));
    // Each trigger names the other as its second, which is how the turn passes from end to end.
    auto trigger = [&](const std::string& id, Json at, const std::string& other, bool active) {
      auto& t = doc.add(id, std::move(at), "Miner_Trigger", {{"Second_Trigger", refer(other)}});
      t["collider"] = {{"shape", "box"}, {"size", vec(1.5f, 2, 1.5f)}, {"trigger", true}};
      t["active"] = active;
    };
    // Only the rock end starts active, matching the miner's first target; with both active the
    // turn could not be told apart.
    trigger("at_rock", vec(10, 0, 0), "at_base", true);
    trigger("at_base", vec(-10, 0, 0), "at_rock", false);
    // Six pieces serve loads 0 to 5, all hidden at first, so shown_pieces() counts just what the
    // miner has switched on.
    Json pieces = Json::array();
    for (int i = 0; i <= 5; ++i) {
      doc.display("piece" + std::to_string(i), false);
      pieces.push_back(refer("piece" + std::to_string(i)));
    }
    doc.audio("dig_sound");
    doc.audio("transfer_sound");
    auto& m = doc.add("miner", vec(0, 0, 0));
    m["tag"] = "Miner";
    m["collider"] = {{"shape", "sphere"}, {"radius", 0.4f}};
    // Digging brings one rock a second (an event of the digging animation).
    ptest::SceneDoc::attach(m, "AnimationRig", ptest::SceneDoc::miner_rig());
    ptest::SceneDoc::attach(m, "NavAgent", {{"speed", 4}});
    ptest::SceneDoc::attach(m, "Miner",
                           {{"Animator", refer("miner", "AnimationRig")},
                            {"Dig_Sound", refer("dig_sound", "AudioSource")},
                            {"Transfer_Sound", refer("transfer_sound", "AudioSource")},
                            {"toRock", refer("toRock")},
                            {"toBase", refer("toBase")},
                            {"Rock_S_inBackpack", pieces},
                            {"Max_Rock_S", s.max},
                            {"GameController", refer("ledger", "GameController")},
                            {"dig_Crystal_S", s.crystal},
                            {"dig_Asteroid_S", s.asteroid},
                            {"dig_Gold", s.gold}});
    // Has a collider but neither the tag nor the Miner component, so it tests who may set off a
    // trigger.
    auto& stranger = doc.add("stranger", vec(0, 0, -10));
    stranger["collider"] = {{"shape", "sphere"}, {"radius", 0.4f}};
    load_doc(doc);
  }
  Miner& miner() { return comp<Miner>("miner"); }
  bool running() { return comp<AnimationRig>("miner").get_bool("Run"); }
  // Frames until `done` holds, at most `limit`.
  template <class F>
  int frames_until(F done, int limit) {
    // The condition is first tested after one frame, so the result is at least 1 and -1 means the
    // limit ran out. Callers must therefore check for a result above 0.
    for (int f = 1; f <= limit; ++f) {
      frames(1);
      if (done()) return f;
    }
    return -1;
  }
  int shown_pieces() {
    int n = 0;
    for (int i = 0; i <= 5; ++i) n += obj("piece" + std::to_string(i)).active_self();
    return n;
  }
};

TEST_F(MinerTest, DigsInTwoSecondStepsUntilFullThenBanksTheWholeLoadIntoEveryFlaggedDeposit) {
  build({});
  EXPECT_TRUE(running());
  EXPECT_EQ(miner().Target, &obj("toRock"));
  const int arrive = frames_until([&] { return !running(); }, 10 * 60);
  ASSERT_GT(arrive, 0);
  EXPECT_FALSE(obj("at_rock").active_self());  // the turn passed to the other end
  EXPECT_TRUE(obj("at_base").active_self());
  // Full after 5 s of digging, so it leaves at the end of the third 2-second step.
  frames(6 * 60 - 1);
  // One frame short of six seconds. At 4 s about four rocks are aboard, so a third step runs, and
  // the miner stays to its end although the fifth rock has already come.
  EXPECT_FALSE(running());
  EXPECT_EQ(miner().Rock_S, 5);
  frames(1);
  EXPECT_TRUE(running());
  EXPECT_EQ(miner().Target, &obj("toBase"));
  EXPECT_EQ(shown_pieces(), 5);  // pieces 1 to 5; piece 0 stands for an empty load
  EXPECT_FALSE(obj("piece0").active_self());
  EXPECT_GE(comp<AudioSource>("dig_sound").play_count, 5);
  ASSERT_GT(frames_until([&] { return miner().Rock_S == 0; }, 15 * 60), 0);
  // The load is not shared out: five rocks add five to each of the three deposits.
  EXPECT_EQ(ledger().D_Crystal_S, 5);
  EXPECT_EQ(ledger().D_Meteorite_S, 5);
  EXPECT_EQ(ledger().D_Gold_S, 5);
  EXPECT_EQ(comp<AudioSource>("transfer_sound").play_count, 1);
  EXPECT_EQ(shown_pieces(), 0);
  EXPECT_EQ(miner().Target, &obj("toRock"));
  EXPECT_TRUE(obj("at_rock").active_self());
  // And round again.
  ASSERT_GT(frames_until([&] { return comp<AudioSource>("transfer_sound").play_count == 2; }, 30 * 60), 0);
  EXPECT_EQ(ledger().D_Crystal_S, 10);
}

TEST_F(MinerTest, BoostAtTheMomentOfBankingDoublesEachDeposit) {
  build({.crystal = true, .asteroid = false, .gold = true});
  // Stops with the load full but not yet banked, so the boost set next can only act at the base.
  // Five rocks then bank as 10, and the closed deposit stays at 0.
  ASSERT_GT(frames_until([&] { return miner().Rock_S == 5; }, 20 * 60), 0);
  boost() = 100;
  ASSERT_GT(frames_until([&] { return miner().Rock_S == 0; }, 20 * 60), 0);
  EXPECT_EQ(ledger().D_Crystal_S, 10);
  EXPECT_EQ(ledger().D_Meteorite_S, 0);
  EXPECT_EQ(ledger().D_Gold_S, 10);
}

TEST_F(MinerTest, MinerWithNoFlagBanksNothingButStillEmptiesItsLoad) {
  build({.crystal = false, .asteroid = false, .gold = false});
  // Waits for the sound because the load is already 0 at the start; waiting for an empty load
  // would end on the first frame.
  ASSERT_GT(frames_until([&] { return comp<AudioSource>("transfer_sound").play_count == 1; }, 30 * 60), 0);
  EXPECT_EQ(miner().Rock_S, 0);
  EXPECT_EQ(shown_pieces(), 0);
  EXPECT_EQ(ledger().D_Crystal_S + ledger().D_Meteorite_S + ledger().D_Gold_S, 0);
}

TEST_F(MinerTest, DigStepsRunOnGameTime) {
  set_speed(1.5f);
  build({});
  ASSERT_GT(frames_until([&] { return !running(); }, 10 * 60), 0);
  // Six seconds of game time at speed 1.5 are 4 real seconds, or 240 frames at 60 a second.
  frames(240 - 1);  // three 2-second steps of game time
  EXPECT_FALSE(running());
  frames(1);
  EXPECT_TRUE(running());
}

TEST_F(MinerTest, OnlyTheMinerSetsOffATrigger) {
  build({});
  // Puts the stranger in the middle of the active trigger. In two frames the miner covers about
  // 0.13 of its 10 units, so it cannot be the one that sets the trigger off.
  obj("stranger").set_world_position({10, 0, 0});
  frames(2);
  EXPECT_TRUE(obj("at_rock").active_self());
  EXPECT_EQ(miner().Rock_S, 0);
}

TEST_F(MinerTest, SwitchedOnAgainItHeadsForItsDiggingSpotWithItsLoadKept) {
  build({});
  ASSERT_GT(frames_until([&] { return miner().Rock_S == 5; }, 20 * 60), 0);
  seconds(3);  // on its way to the base
  obj("miner").set_active(false);
  frames(1);
  obj("miner").set_active(true);
  // It was heading for the base when switched off. Switching on starts the route over at the rock
  // but must not clear the load.
  EXPECT_EQ(miner().Target, &obj("toRock"));
  EXPECT_EQ(miner().Rock_S, 5);
  EXPECT_TRUE(running());
  // The agent is checked as well as Target, since a new target alone would not make the miner walk
  // there.
  EXPECT_LT(glm::distance(comp<NavAgent>("miner").destination(), glm::vec3(10, 0, 0)), 0.1f);
}

// ---- the loader --------------------------------------------------------------------------------

class LoaderTest : public ptest::MachineFixture {
 protected:
  // Waypoints as given; barrels lying at `barrels`.
  void build(const std::vector<glm::vec3>& points, const std::vector<glm::vec3>& barrels) {
    auto doc = level();
    Json route = Json::array();
    for (size_t i = 0; i < points.size(); ++i) {
      const std::string id = "w" + std::to_string(i);
      doc.add(id, vec(points[i].x, points[i].y, points[i].z));
      route.push_back(refer(id));
    }
    // The spawner stands far off the route and its period is far longer than any test, so barrels
    // that were taken do not come back.
    doc.add("field", vec(40, 0, 40), "OilSpawn", {{"Spawn_Time", 10000}});
    for (size_t i = 0; i < barrels.size(); ++i) {
      // Only x and z of the given position are used; the height is fixed at 0.5.
      auto& b = doc.add("b" + std::to_string(i), vec(barrels[i].x, 0.5f, barrels[i].z), "Barell",
                        {{"GameController", refer("ledger", "GameController")},
                         {"OilSpawn", refer("field", "OilSpawn")}});
      // The solid box and the trigger sphere are separate. The trigger's 0.5 and the loader's 0.4
      // make contact possible from 0.9 units away.
      b["colliders"] = {{{"shape", "box"}, {"size", vec(0.4f, 0.4f, 0.4f)}},
                        {{"shape", "sphere"}, {"radius", 0.5f}, {"trigger", true}}};
    }
    Json cargo = Json::array();
    for (int i = 0; i < 9; ++i) {
      doc.display("cargo" + std::to_string(i), false);
      cargo.push_back(refer("cargo" + std::to_string(i)));
    }
    auto& l = doc.add("loader", vec(0, 0, 0));
    l["tag"] = "Loader";
    l["collider"] = {{"shape", "sphere"}, {"radius", 0.4f}};
    ptest::SceneDoc::attach(l, "NavAgent", {{"speed", 4}});
    ptest::SceneDoc::attach(l, "Loader",
                           {{"Barrel_S", cargo},
                            {"Point_S", route},
                            {"GameController", refer("ledger", "GameController")}});
    load_doc(doc);
  }
  Loader& loader() { return comp<Loader>("loader"); }
  int cargo_shown() {
    int n = 0;
    for (int i = 0; i < 9; ++i) n += obj("cargo" + std::to_string(i)).active_self();
    return n;
  }
  // Runs until the loader is back at waypoint 0 after unloading.
  int run_loop(int limit = 60 * 60) {
    // The index is 0 at the start too, so the loop must first be seen to leave it. With a single
    // waypoint it never does, and the result would be -1.
    bool left = false;
    for (int f = 1; f <= limit; ++f) {
      frames(1);
      if (loader().point_index() != 0) left = true;
      if (left && loader().point_index() == 0) return f;
    }
    return -1;
  }
};

std::vector<glm::vec3> barrels_on_the_way(int n) {
  std::vector<glm::vec3> out;
  // Spaced 0.9 apart along the first leg: the first at 1.5 and a tenth at 9.6, still short of the
  // waypoint at 12.
  for (int i = 0; i < n; ++i) out.push_back({1.5f + 0.9f * i, 0, 0});
  return out;
}

TEST_F(LoaderTest, BanksWhatItPickedUpWhenItCompletesTheLoop) {
  build({{12, 0, 0}, {12, 0, 8}, {0, 0, 8}}, barrels_on_the_way(3));
  ASSERT_GT(run_loop(), 0);
  EXPECT_EQ(ledger().D_Barrel_S, 3);
  EXPECT_EQ(loader().barrels_aboard(), 0);
  EXPECT_EQ(cargo_shown(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(obj("b" + std::to_string(i)).active_self());
  // Each barrel picked up went back to its spawner's pool.
  EXPECT_EQ(comp<OilSpawn>("field").Barell_S.size(), 3u);
  // Unloading happens at the last waypoint, after which the index wraps and the loader heads for
  // the first.
  EXPECT_LT(glm::distance(comp<NavAgent>("loader").destination(), glm::vec3(12, 0, 0)), 0.1f);
  // An empty second loop adds nothing.
  ASSERT_GT(run_loop(), 0);
  EXPECT_EQ(ledger().D_Barrel_S, 3);
}

TEST_F(LoaderTest, TenthBarrelStaysOnTheGroundAndTheLoaderBanksNine) {
  build({{12, 0, 0}, {12, 0, 8}, {0, 0, 8}}, barrels_on_the_way(10));
  // Five seconds at speed 4 cover about 20 units, enough to pass the barrel at 9.6 but not to
  // reach the last waypoint and unload.
  seconds(5);  // past every barrel
  EXPECT_EQ(loader().barrels_aboard(), 9);
  EXPECT_EQ(cargo_shown(), 9);
  // Refused by the full loader, so it stays in play and its spawner's pool holds only the other
  // nine.
  EXPECT_TRUE(obj("b9").active_self());
  EXPECT_EQ(comp<OilSpawn>("field").Barell_S.size(), 9u);
  ASSERT_GT(run_loop(), 0);
  EXPECT_EQ(ledger().D_Barrel_S, 9);
}

TEST_F(LoaderTest, BoostAtTheUnloadingPointDoublesTheBankedBarrels) {
  build({{12, 0, 0}, {12, 0, 8}, {0, 0, 8}}, barrels_on_the_way(4));
  seconds(5);
  // Set after all four barrels are aboard, so the doubling to 8 must come from the unloading and
  // not from the pickups.
  boost() = 1000;
  ASSERT_GT(run_loop(), 0);
  EXPECT_EQ(ledger().D_Barrel_S, 8);
}

TEST_F(LoaderTest, SingleWaypointBanksOnEveryArrivalAndHeadsForItAgain) {
  // The only waypoint is where the loader stands, so it arrives on every frame and whatever it was
  // given is banked by the next one.
  build({{0, 0, 0}}, {});
  frames(2);
  for (int round = 1; round <= 3; ++round) {
    // Sends the message a pickup would send, so no barrel objects are needed; the deposit goes 2,
    // 4, 6.
    obj("loader").send_message("Add_Barell");
    obj("loader").send_message("Add_Barell");
    EXPECT_EQ(cargo_shown(), 2);
    frames(1);
    EXPECT_EQ(ledger().D_Barrel_S, 2 * round);
    EXPECT_EQ(cargo_shown(), 0);
  }
  EXPECT_EQ(loader().point_index(), 0);
}

TEST_F(LoaderTest, WaypointsCloserThanItsReachArePassedInConsecutiveFrames) {
  build({{8, 0, 0}, {7.95f, 0, 0.05f}, {0, 0, 6}}, {});  // the second lies within reach of where the first is reached
  int reached_first = -1;
  for (int f = 1; f <= 10 * 60 && reached_first < 0; ++f) {
    frames(1);
    if (loader().point_index() == 1) reached_first = f;
  }
  ASSERT_GT(reached_first, 0);
  frames(1);
  // The second waypoint is only about 0.07 units from the first, so it counts as reached without a
  // walk, but one waypoint is passed per frame, not both at once.
  EXPECT_EQ(loader().point_index(), 2);
}

TEST_F(LoaderTest, LoopRunsOnGameTime) {
  build({{12, 0, 0}, {12, 0, 8}, {0, 0, 8}}, {});
  ASSERT_GT(run_loop(), 0);  // from then on every loop starts at the unloading point
  const int normal = run_loop();
  set_speed(1.5f);
  const int raised = run_loop();
  ASSERT_GT(normal, 0);
  ASSERT_GT(raised, 0);
  // A loop is about 34 units, or some 517 frames at normal speed and 344 at 1.5. The margin of 3
  // allows for arrivals being noticed only on whole frames.
  EXPECT_NEAR(raised * 1.5, normal, 3);
}

TEST_F(LoaderTest, SwitchedOffAndOnItKeepsItsWaypointAndItsCargo) {
  build({{12, 0, 0}, {12, 0, 8}, {0, 0, 8}}, barrels_on_the_way(2));
  seconds(5);
  ASSERT_EQ(loader().point_index(), 1);
  obj("loader").set_active(false);
  frames(10);
  obj("loader").set_active(true);
  // Unlike the miner, the loader resumes its route: the index stays at the second waypoint, and
  // the destination below must be that waypoint, not the first.
  EXPECT_EQ(loader().point_index(), 1);
  EXPECT_EQ(loader().barrels_aboard(), 2);
  EXPECT_LT(glm::distance(comp<NavAgent>("loader").destination(), glm::vec3(12, 0, 8)), 0.1f);
  ASSERT_GT(run_loop(), 0);
  EXPECT_EQ(ledger().D_Barrel_S, 2);
}

}  // namespace
}  // namespace ob
