// The next-goal card and the gates' figures on the shipped first level, headless:
// what the card names when every element left waits behind a gate, and the
// countdown to a gate's next point.
#include "support/engine_fixture.hpp"

#include "core/game_controller.hpp"
#include "platform/ui.hpp"
#include "progression/next_goal.hpp"

#include <gtest/gtest.h>

namespace ob {
namespace {

class NextGoalTest : public test::EngineFixture {
 protected:
  const std::string& text(const std::string& id) { return world().find_id(id)->get<Label>()->text; }
};

TEST_F(NextGoalTest, WithOnlyGatedElementsLeftTheCardNamesTheGateAndItsPoints) {
  // Every element of the first stage bought; what is left waits for the first gate.
  for (int index : {40, 41, 42, 43, 60, 61, 62, 70}) store().set_int(std::to_string(index), 777);
  load("Level_1");
  frames(3);
  const Next_Goal& card = *world().find_id("next_goal")->get<Next_Goal>();
  EXPECT_EQ(card.goal(), "Next: buy machines to open the gate");
  ASSERT_TRUE(card.has_target());
  EXPECT_NEAR(card.target().z, world().find_id("gate_1")->world_position().z, 0.01);
  EXPECT_EQ(text("goal_bar_0_text"), "gate points 0/3");
  // The three machines behind its points each give one two seconds after they stand;
  // the banner's line counts down to the next.
  EXPECT_EQ(text("banner_gate_info_text"), "Next gate 0/3 points, next point in 2 s");
  seconds(1.5);
  EXPECT_EQ(text("banner_gate_info_text"), "Next gate 0/3 points, next point in 1 s");
  seconds(1);
  EXPECT_EQ(text("gate_1_sign"), "2/3 points") << "two points, the third opens it";
  seconds(2.5);
  // Open: its sign goes, the card moves on to what the gate let through.
  EXPECT_FALSE(world().find_id("gate_1_sign")->active_self());
  EXPECT_EQ(card.goal().rfind("Next: ", 0), 0u) << card.goal();
  EXPECT_NE(card.goal(), "Next: buy machines to open the gate");
}

}  // namespace
}  // namespace ob
