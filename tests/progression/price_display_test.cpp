// The purchase panel's prices: a price the deposits cannot pay shows in red.
#include "core/game_controller.hpp"
#include "progression/price_corection.hpp"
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
  auto red = [](const Label& l) { return l.color.y < 0.6f; };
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

}  // namespace
}  // namespace ob
