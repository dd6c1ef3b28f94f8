// The oil field brings barrels back on its period; training rigs burn energy
// and shorten that period while they work.
#include "support/engine_fixture.hpp"

#include "avatar/barell.hpp"
#include "core/game_controller.hpp"
#include "core/resource_kind.hpp"
#include "platform/ui.hpp"
#include "production/oil_spawn.hpp"
#include "production/probes.hpp"
#include "production/scene_doc.hpp"
#include "production/trainning.hpp"

#include <set>

namespace ob {
namespace {

using ptest::refer;
using ptest::vec;

// Builds an oil field with barrels and optional training rigs, then counts frames to see when
// barrels come back and energy is burnt. The field and its rigs meet in Spawn_Time: a working rig
// takes one second off it and puts that second back when it starves or is switched off. The field
// uses the value as a wait begins, so a change is felt only in the next wait. Build runs the
// field's first frame, from which the first wait is counted, and rigs are bought after that.
struct FieldSetup {
  float period = 20;
  int in_play = 0;   // barrels lying on the ground at the start
  int pooled = 2;    // barrels out of play, listed in the pool
  int rigs = 0;      // training rigs, inactive until "bought"
  // Puts the first barrel in play into the pool as well; it has no effect when in_play is 0.
  bool list_an_active_barrel = false;
};

class OilFieldTest : public test::EngineFixture {
 protected:
  void build(const FieldSetup& s) {
    ptest::SceneDoc doc;
    doc.ground();
    doc.ledger();
    // Starts inactive so that a test can see the field wake it.
    doc.add("thief", vec(0, 0, 0))["active"] = false;
    doc.add("tt", vec(0, 0, 0), "Thief_Teleport", {{"Thief", refer("thief")}});
    doc.rig("field_anim");
    doc.label("field_rate");
    ptest::Json pool = ptest::Json::array();
    int n = 0;
    // Captures n by reference, so numbering runs on across both loops below: barrels in play come
    // first, then the pooled ones. The barrel names the field by id before the field is added to
    // the document.
    auto barrel = [&](bool active) {
      const std::string id = "b" + std::to_string(n);
      auto& b = doc.add(id, vec(2.f * n, 0.5f, 5), "Barell",
                        {{"GameController", refer("ledger", "GameController")},
                         {"OilSpawn", refer("field", "OilSpawn")}});
      b["active"] = active;
      b["colliders"] = {{{"shape", "box"}, {"size", vec(0.5f, 0.5f, 0.5f)}},
                        {{"shape", "sphere"}, {"radius", 0.6f}, {"trigger", true}}};
      ++n;
      return id;
    };
    for (int i = 0; i < s.in_play; ++i) {
      const std::string id = barrel(true);
      if (s.list_an_active_barrel && i == 0) pool.push_back(refer(id));
    }
    // The barrel is created inactive and listed in the same step, so the pool and the scene agree
    // at the start.
    for (int i = 0; i < s.pooled; ++i) pool.push_back(refer(barrel(false)));
    doc.add("field", vec(0, 0, 0), "OilSpawn",
            {{"Barell_S", pool},
             {"Spawn_Time", s.period},
             {"Animator", refer("field_anim", "AnimationRig")},
             {"Spawn_Time_Text", refer("field_rate", "Label")},
             {"Thief_Teleport", refer("tt", "Thief_Teleport")}});
    for (int r = 0; r < s.rigs; ++r) {
      const std::string id = "rig" + std::to_string(r);
      doc.rig(id + "_anim");
      doc.rig(id + "_bar");
      doc.display(id + "_working", false);
      doc.display(id + "_need", false);
      auto& rig = doc.add(id, vec(0, 0, 0), "Trainning",
                          {{"Animator", refer(id + "_anim", "AnimationRig")},
                           {"Bar", refer(id + "_bar", "AnimationRig")},
                           {"GameController", refer("ledger", "GameController")},
                           {"Canvas_Working", refer(id + "_working")},
                           {"Canvas_Need_Energy", refer(id + "_need")},
                           {"OilSpawn", refer("field", "OilSpawn")}});
      rig["active"] = false;
    }
    load_text(doc.text());
    // The first wait starts in this frame, so a period of 20 ends 1200 frames after build returns.
    frames(1);  // the field's first frame
  }

  OilSpawn& field() { return comp<OilSpawn>("field"); }
  GameController& ledger() { return comp<GameController>("ledger"); }
  std::string rate() { return comp<Label>("field_rate").text; }
  int barrels_in_play() {
    int n = 0;
    for (auto& o : world().objects())
      if (o->get<Barell>() && o->active_self()) ++n;
    return n;
  }
  void buy_rig(int r) { obj("rig" + std::to_string(r)).set_active(true); }
  // Requires both displays and the Run flag to agree. Before a rig is bought both displays are
  // off, so neither this nor starved holds.
  bool working(int r) {
    const std::string id = "rig" + std::to_string(r);
    return obj(id + "_working").active_self() && !obj(id + "_need").active_self() &&
           comp<AnimationRig>(id + "_anim").get_bool("Run");
  }
  bool starved(int r) {
    const std::string id = "rig" + std::to_string(r);
    return !obj(id + "_working").active_self() && obj(id + "_need").active_self() &&
           !comp<AnimationRig>(id + "_anim").get_bool("Run");
  }
};

TEST_F(OilFieldTest, FirstBarrelComesBackOneFullPeriodAfterTheFieldFirstRuns) {
  build({.period = 20, .pooled = 2});
  EXPECT_TRUE(obj("thief").active_self());  // the field woke its thief
  // Switched off by hand so that the check at the end can tell whether a later cycle wakes it
  // again.
  obj("thief").set_active(false);
  EXPECT_FLOAT_EQ(comp<AnimationRig>("field_anim").speed, 1.f / 20);
  frames(1199);
  EXPECT_EQ(barrels_in_play(), 0);
  // The field sets its animation speed as the wait begins but writes this label only when the wait
  // ends.
  EXPECT_EQ(rate(), "scene text");
  frames(1);
  EXPECT_EQ(barrels_in_play(), 1);
  EXPECT_EQ(field().Barell_S.size(), 1u);
  EXPECT_EQ(rate(), "1 / 20");
  seconds(20);
  EXPECT_EQ(barrels_in_play(), 2);
  EXPECT_TRUE(field().Barell_S.empty());
  // Every barrel in play: cycles keep passing and bring nothing.
  comp<Label>("field_rate").text = "";
  seconds(40);
  EXPECT_EQ(barrels_in_play(), 2);
  EXPECT_EQ(rate(), "1 / 20");
  // A barrel taken comes back within one period.
  obj("b0").set_active(false);
  // The earlier waits add up to whole periods, so this one runs exactly to the end of the next
  // cycle, when b0 is the only barrel to draw.
  seconds(20);
  EXPECT_EQ(barrels_in_play(), 2);
  EXPECT_FALSE(obj("thief").active_self());  // woken once only
}

TEST_F(OilFieldTest, PeriodRunsOnGameTimeAtTheRaisedSpeed) {
  // Set before build so that the field's first frame already runs at the raised speed.
  engine().process().time_scale = 1.5f;
  build({.period = 10, .pooled = 1});
  frames(399);  // 10 game seconds are 400 frames at 1.5
  EXPECT_EQ(barrels_in_play(), 0);
  frames(1);
  EXPECT_EQ(barrels_in_play(), 1);
}

TEST_F(OilFieldTest, EveryPooledBarrelIsDrawnSometimes) {
  build({.period = 1, .pooled = 3});
  std::set<std::string> drawn;
  // If the draw is even, one given barrel is missed in all 60 cycles with chance (2/3)^60, about 3
  // in 100 billion, so a failure points to the draw and not to bad luck.
  for (int cycle = 0; cycle < 60; ++cycle) {
    seconds(1);
    for (const char* id : {"b0", "b1", "b2"})
      if (obj(id).active_self()) {
        drawn.insert(id);
        obj(id).set_active(false);  // taken again at once
      }
    // The barrel switched off above must be back in the pool before the next cycle, or later draws
    // would choose among fewer than three.
    ASSERT_EQ(field().Barell_S.size(), 3u);
  }
  EXPECT_EQ(drawn.size(), 3u);
}

TEST_F(OilFieldTest, EntryWhoseBarrelIsAlreadyInPlayIsDroppedAndBringsNothing) {
  // The pool's single entry is b0, which already lies on the ground.
  build({.period = 5, .in_play = 1, .pooled = 0, .list_an_active_barrel = true});
  seconds(5);
  EXPECT_TRUE(obj("b0").active_self());
  EXPECT_TRUE(field().Barell_S.empty());
}

TEST_F(OilFieldTest, RigStartingDuringAWaitLeavesThatWaitAndShortensTheNext) {
  build({.period = 10.5f, .pooled = 3, .rigs = 1});
  ledger().Energy = 5;
  seconds(5);
  buy_rig(0);
  frames(1);
  EXPECT_TRUE(working(0));
  EXPECT_EQ(ledger().Energy, 4);
  EXPECT_FLOAT_EQ(field().Spawn_Time, 9.5f);
  // 0.05 is 1/20, so the bar fills once in the rig's 20-second cycle.
  EXPECT_FLOAT_EQ(comp<AnimationRig>("rig0_bar").speed, 0.05f);
  // 10.5 s is 630 frames. 300 passed before the rig was bought and one more started it, so these
  // 328 bring the count to 629, one short of the barrel.
  frames(630 - 300 - 2);  // the wait begun at the field's first frame still lasts 10.5 s
  EXPECT_EQ(barrels_in_play(), 0);
  frames(1);
  EXPECT_EQ(barrels_in_play(), 1);
  EXPECT_EQ(rate(), "1 / 9.5");
  EXPECT_FLOAT_EQ(comp<AnimationRig>("field_anim").speed, 1 / 9.5f);
  // The next wait uses the shortened period: 9.5 s x 60 = 570 frames.
  frames(570 - 1);
  EXPECT_EQ(barrels_in_play(), 1);
  frames(1);
  EXPECT_EQ(barrels_in_play(), 2);
}

TEST_F(OilFieldTest, RigWithoutEnergyLeavesTheFieldAloneUntilEnergyArrives) {
  build({.period = 20, .rigs = 1});
  buy_rig(0);
  frames(1);
  EXPECT_TRUE(starved(0));
  EXPECT_FLOAT_EQ(field().Spawn_Time, 20);
  // The starved rig has polled at 0, 2, 4 and 6 seconds, so energy added now is noticed at 8.
  seconds(7);
  EXPECT_TRUE(starved(0));
  ledger().Add_Energy(3);
  seconds(2);  // noticed at the next 2-second poll
  EXPECT_TRUE(working(0));
  EXPECT_EQ(ledger().Energy, 2);
  EXPECT_FLOAT_EQ(field().Spawn_Time, 19);
}

TEST_F(OilFieldTest, LastEnergyUnitKeepsTheCutForTwentySecondsThenGivesItBack) {
  build({.period = 20.5f, .pooled = 3, .rigs = 1});
  ledger().Energy = 1;
  buy_rig(0);
  frames(1);
  EXPECT_TRUE(working(0));
  EXPECT_EQ(ledger().Energy, 0);
  EXPECT_FLOAT_EQ(field().Spawn_Time, 19.5f);
  // The unit was taken in the rig's first frame, so its 20 seconds end 1200 frames later. Until
  // then the rig counts as working although no energy is left.
  frames(20 * 60 - 1);
  EXPECT_TRUE(working(0));
  EXPECT_FLOAT_EQ(field().Spawn_Time, 19.5f);
  frames(1);
  EXPECT_TRUE(starved(0));
  EXPECT_FLOAT_EQ(field().Spawn_Time, 20.5f);
  // Five more polls find no energy, and none of them may add another second to the period.
  seconds(10);
  EXPECT_FLOAT_EQ(field().Spawn_Time, 20.5f);  // given back once
  EXPECT_EQ(ledger().Energy, 0);
}

TEST_F(OilFieldTest, TwoRigsCutTwoSecondsAndEachGivesBackOnlyItsOwn) {
  build({.period = 20, .rigs = 2});
  ledger().Energy = 1;
  buy_rig(0);
  seconds(10);
  // Rig 0 has used the first unit and will not ask again before its 20 seconds are up, so this one
  // goes to rig 1.
  ledger().Energy = 1;
  buy_rig(1);
  frames(1);
  EXPECT_FLOAT_EQ(field().Spawn_Time, 18);
  // With the single frame above, this reaches the frame in which rig 0's cycle ends. Its second
  // goes back, 18 to 19, while rig 1 is only halfway through.
  seconds(10);  // rig 0 starves at 20 s
  EXPECT_TRUE(starved(0));
  EXPECT_TRUE(working(1));
  EXPECT_FLOAT_EQ(field().Spawn_Time, 19);
  seconds(10);  // rig 1 at 30 s
  EXPECT_TRUE(starved(1));
  EXPECT_FLOAT_EQ(field().Spawn_Time, 20);
}

TEST_F(OilFieldTest, RigCyclesRunOnGameTimeAtTheRaisedSpeed) {
  engine().process().time_scale = 1.5f;
  build({.period = 20, .rigs = 1});
  ledger().Energy = 2;
  buy_rig(0);
  frames(1);
  EXPECT_EQ(ledger().Energy, 1);
  // 20 s x 60 / 1.5 = 800 frames for a cycle.
  frames(800 - 1);  // 20 game seconds
  EXPECT_EQ(ledger().Energy, 1);
  frames(1);
  EXPECT_EQ(ledger().Energy, 0);
  frames(800);  // starved now: the second goes back
  EXPECT_TRUE(starved(0));
  EXPECT_FLOAT_EQ(field().Spawn_Time, 20);
  ledger().Energy = 1;
  // 2 s x 60 / 1.5 = 80 frames.
  frames(80);  // noticed within the 2-second poll
  EXPECT_TRUE(working(0));
}

TEST_F(OilFieldTest, EnergyTakenByTheRigIsNeverDoubledByTheBoost) {
  build({.period = 20, .rigs = 1});
  // Outlasts the 41 seconds below, so all three payments are made with the boost on.
  engine().process().get<BoostTimer>().X2 = 100;
  ledger().Energy = 3;
  buy_rig(0);
  // One second past the third payment: the last unit is gone, yet its cycle is still running.
  seconds(41);
  EXPECT_EQ(ledger().Energy, 0);  // three working cycles at 0, 20 and 40 s
  EXPECT_TRUE(working(0));
}

TEST_F(OilFieldTest, RigSwitchedOffGivesItsSecondBackAndWorksAgainWhenSwitchedOn) {
  build({.period = 20, .rigs = 1});
  ledger().Energy = 10;
  buy_rig(0);
  seconds(5);
  ASSERT_FLOAT_EQ(field().Spawn_Time, 19);
  obj("rig0").set_active(false);
  // No frame runs in between, so the second is given back by the switch-off itself.
  EXPECT_FLOAT_EQ(field().Spawn_Time, 20);
  EXPECT_FALSE(comp<Trainning>("rig0").removing_time());
  // Longer than a whole 20-second cycle, so a rig that kept running would have taken another unit.
  seconds(30);
  EXPECT_EQ(ledger().Energy, 9);  // nothing burnt while off
  obj("rig0").set_active(true);
  frames(1);
  EXPECT_FLOAT_EQ(field().Spawn_Time, 19);
  // Switching on pays for a new cycle, although only about 5 of the first one's 20 seconds were
  // used.
  EXPECT_EQ(ledger().Energy, 8);
}

}  // namespace
}  // namespace ob
