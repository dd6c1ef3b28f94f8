// The purchase panel's prices: a price the deposits cannot pay shows in red.
#include "core/game_controller.hpp"
#include "progression/price_corection.hpp"
#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"
#include "support/engine_fixture.hpp"

#include <gtest/gtest.h>

namespace ob {
namespace {

class PriceDisplayTest : public test::EngineFixture {};

TEST_F(PriceDisplayTest, PricesTheDepositsCannotPayShowInRed) {
  load_text(R"({"objects": [
    {"id": "ledger", "components": [{"type": "GameController"}]},
    {"id": "oil", "components": [{"type": "Label"}]}, {"id": "crystal", "components": [{"type": "Label"}]},
    {"id": "meteorite", "components": [{"type": "Label"}]}, {"id": "gold", "components": [{"type": "Label"}]},
    {"id": "panel", "components": [{"type": "PriceCorection", "fields": {
      "Barrel_S_Text": "#oil/Label", "Crystal_S_Text": "#crystal/Label", "Meteorite_S_Text": "#meteorite/Label",
      "Gold_S_Text": "#gold/Label", "Barrel_S_Price": 10, "Crystal_S_Price": 20, "Meteorite_S_Price": 0,
      "Gold_S_Price": 5, "GameController": "#ledger/GameController"}}]}]})");
  frames(1);
  auto& g = *world().find_id("ledger")->get<GameController>();
  auto& panel = *world().find_id("panel")->get<PriceCorection>();
  auto label = [&](const char* id) -> const Label& { return *world().find_id(id)->get<Label>(); };
  auto red = [](const Label& l) { return l.color.g < 0.6f; };
  // Exactly enough pays; one short does not; a free line always pays.
  g.D_Barrel_S = 10;
  g.D_Crystal_S = 19;
  g.D_Gold_S = 0;
  panel.Corection();
  EXPECT_FALSE(red(label("oil")));
  EXPECT_TRUE(red(label("crystal")));
  EXPECT_FALSE(red(label("meteorite")));
  EXPECT_TRUE(red(label("gold")));
  EXPECT_EQ(label("crystal").text, "20");
  // The next opening shows the deposits as they are then.
  g.D_Crystal_S = 200;
  g.D_Gold_S = 5;
  panel.Corection();
  EXPECT_FALSE(red(label("crystal")));
  EXPECT_FALSE(red(label("gold")));
}

// Not by colour alone: in the shipped level, a line the deposits cannot pay
// also says how much is missing, in a label of its own beside the price,
// which keeps its number; a line that is paid says nothing more.
TEST(PriceMarkTest, AnUnaffordablePriceCarriesAMarkBesideItsNumber) {
  EngineConfig config;
  config.scenes_dir = OREBASE_SOURCE_SCENES;
  MemoryStore store;
  Engine engine(config, store);
  std::string error;
  ASSERT_TRUE(engine.load_scene("Level_1", &error)) << error;
  engine.frame();
  World& w = *engine.world();
  // The first purchase panel, with a price as a shop element sets it when it opens the panel.
  GameObject* panel_object = w.find_id("panel_defence");
  ASSERT_TRUE(panel_object && panel_object->get<PriceCorection>());
  PriceCorection& panel = *panel_object->get<PriceCorection>();
  panel.Crystal_S_Price = 20;
  panel.Meteorite_S_Price = 10;
  auto& g = *w.find_id("GameController")->get<GameController>();
  g.D_Crystal_S = 17;
  g.D_Meteorite_S = 10;
  panel.Corection();
  ASSERT_TRUE(panel.Crystal_S_Missing_Text && panel.Crystal_S_Text);
  EXPECT_NE(&panel.Crystal_S_Missing_Text->object(), &panel.Crystal_S_Text->object()) << "a widget of its own";
  EXPECT_EQ(panel.Crystal_S_Text->text, std::to_string(panel.Crystal_S_Price)) << "the price keeps its number";
  EXPECT_EQ(panel.Crystal_S_Missing_Text->text, "3 more");
  ASSERT_TRUE(panel.Meteorite_S_Missing_Text);
  EXPECT_EQ(panel.Meteorite_S_Missing_Text->text, "") << "a paid line has no mark";
}

}  // namespace
}  // namespace ob
