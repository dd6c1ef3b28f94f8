// Where the goal card's pointer goes: nowhere while every place is in clear view, else at the
// clear view's edge towards the first place out of it.
#include "support/engine_fixture.hpp"

#include "progression/goal_pointer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ob {
namespace {

class GoalPointerTest : public test::EngineFixture {
 protected:
  // The first level's clear view: right of the left column, above the bottom bar.
  const Rect view{200, 20, 890, 640};
  static constexpr float kSize = 44;
  // The camera looks 45 degrees down at the origin, which lands mid-screen (1280 x 720).
  void load_camera() {
    load_text(R"({"objects":[{"id":"cam","position":[0,10,-10],"rotation":[45,0,0],
      "components":[{"type":"Camera","fields":{"field_of_view":60}}]}]})");
  }
};

TEST_F(GoalPointerTest, PlacesInClearViewOrNoCameraShowNoPointer) {
  load_text(R"({"objects":[{"id":"rock"}]})");
  EXPECT_FALSE(goal_pointer(world(), {glm::vec3(100, 0, 0)}, view, kSize).shown) << "no camera";
  load_camera();
  EXPECT_FALSE(goal_pointer(world(), {}, view, kSize).shown);
  EXPECT_FALSE(goal_pointer(world(), {glm::vec3(0, 0, 0), glm::vec3(1, 0, 1)}, view, kSize).shown);
}

TEST_F(GoalPointerTest, ThePointerSitsOnTheClearViewsEdgeTowardsTheFirstPlaceOutOfIt) {
  load_camera();
  const float right = view.x + view.width - kSize, bottom = view.y + view.height - kSize;
  struct Case {
    glm::vec3 place;
    std::string sprite;
    char edge;  // 'l', 'r', 't', 'b': the side of the clear view it sits on
  };
  for (const Case& c : {Case{{100, 0, 0}, "pointer_right", 'r'}, Case{{-100, 0, 0}, "pointer_left", 'l'},
                        Case{{0, 0, 200}, "pointer_up", 't'}, Case{{0, 0, -9}, "pointer_down", 'b'}}) {
    SCOPED_TRACE(c.sprite + " " + std::to_string(c.place.x) + "," + std::to_string(c.place.z));
    // A place in clear view comes first and is passed over.
    const GoalPointer p = goal_pointer(world(), {glm::vec3(0, 0, 0), c.place}, view, kSize);
    ASSERT_TRUE(p.shown);
    EXPECT_EQ(p.sprite, c.sprite);
    EXPECT_EQ(p.rect.width, kSize);
    EXPECT_EQ(p.rect.height, kSize);
    const float at = c.edge == 'l' || c.edge == 'r' ? p.rect.x : p.rect.y;
    const float want = c.edge == 'l' ? view.x : c.edge == 'r' ? right : c.edge == 't' ? view.y : bottom;
    EXPECT_NEAR(at, want, 0.01f);
    // Never outside the clear view.
    EXPECT_GE(p.rect.x, view.x - 0.01f);
    EXPECT_LE(p.rect.x, right + 0.01f);
    EXPECT_GE(p.rect.y, view.y - 0.01f);
    EXPECT_LE(p.rect.y, bottom + 0.01f);
  }
}

}  // namespace
}  // namespace ob
