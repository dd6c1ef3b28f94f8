// A whole gather-and-bank trip on the demo base, played through the driver.
#include "support/engine_fixture.hpp"

#include "platform/camera.hpp"
#include "sim/driver.hpp"

namespace ob {
namespace {

class GatherTripTest : public test::EngineFixture {
 protected:
  Json run(const Json& command) {
    Json answer = driver_.handle(command);
    EXPECT_TRUE(answer.value("ok", false)) << command.dump() << " -> " << answer.dump();
    return answer;
  }
  std::string label(const std::string& id) {
    return run({{"op", "get"}, {"object", id}, {"component", "Label"}, {"field", "text"}})["value"];
  }
  Json field(const std::string& id, const std::string& type, const std::string& name) {
    return run({{"op", "get"}, {"object", id}, {"component", type}, {"field", name}})["value"];
  }
  Driver driver_{engine()};
};

TEST_F(GatherTripTest, DigGoldThenBankItAtTheStation) {
  run({{"op", "load"}, {"scene", "demo"}});
  run({{"op", "step"}, {"frames", 1}});
  run({{"op", "tap"}, {"object", "gold"}});
  EXPECT_EQ(field("astronaut", "Spaceman", "Deposit_S_ID"), "Gold");

  run({{"op", "advance"}, {"seconds", 20}});  // walk over, then dig past the carry limit
  EXPECT_EQ(label("gold_text"), "15 / 15");
  EXPECT_EQ(field("gold_red", "AnimationRig", "played").at(0), "Image_Red_Spark");
  EXPECT_EQ(label("d_gold_text"), "0");

  run({{"op", "press"}, {"object", "btn_to_station"}});
  run({{"op", "advance"}, {"seconds", 12}});  // the walk, then one unit per 0.3 s
  EXPECT_EQ(label("gold_text"), "0 / 15");
  EXPECT_EQ(label("d_gold_text"), "15");
  EXPECT_EQ(run({{"op", "store_get"}, {"key", "D_Gold_S0"}})["value"], 15);
  EXPECT_EQ(field("ledger", "GameController", "Transfer_of_Deposits"), true);
  EXPECT_EQ(field("audio_transfer", "AudioSource", "one_shot_count"), 15);

  // A second trip, to the meteorite by its button, banked by walking onto
  // the ground beside the station.
  run({{"op", "press"}, {"object", "btn_to_meteorite"}});
  run({{"op", "advance"}, {"seconds", 8}});
  const std::string carried = label("meteorite_text");
  EXPECT_NE(carried, "0 / 20");
  EXPECT_EQ(field("ledger", "GameController", "Transfer_of_Deposits"), false);
  const int dug = std::stoi(carried);
  const glm::vec3 beside = main_camera(*engine().world())->world_to_screen({5, 0, 6});
  run({{"op", "tap"}, {"screen", {beside.x, beside.y}}});
  run({{"op", "advance"}, {"seconds", 6}});  // digging stops on leaving; some more may come before
  EXPECT_EQ(label("meteorite_text"), "0 / 20");
  const int banked = std::stoi(label("d_meteorite_text"));
  EXPECT_GE(banked, dug);
  EXPECT_EQ(run({{"op", "store_get"}, {"key", "D_Meteorite_S0"}})["value"], banked);
  EXPECT_EQ(label("d_gold_text"), "15");
}

}  // namespace
}  // namespace ob
