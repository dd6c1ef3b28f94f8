// The autopilot's report: clock texts, JSON, the summary and the SVG chart;
// and the reading of scene layouts it plans with.
#include "sim/sim_layout.hpp"
#include "sim/sim_report.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace ob::test {
namespace {

// Seconds are rounded to the nearest whole before they are split, so 59.6 becomes 60 and reads
// 1:00, not 0:60. Minutes never roll over into hours, and a negative time reads as zero.
TEST(SimReport, ClockTexts) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0, "0:00"}, {59.4, "0:59"}, {59.6, "1:00"}, {61, "1:01"}, {3600, "60:00"}, {-5, "0:00"}};
  for (const auto& c : cases) EXPECT_EQ(clock_text(c.seconds), c.text) << c.seconds;
}

// A made-up run shared by the JSON, summary and chart tests. Their expected numbers are worked out
// from the values here, so a change to one means a change to the others.
SimReport sample_report() {
  SimReport r;
  r.scene = "Level_1";
  r.seed = 9;
  r.passed = true;
  r.passed_at = 1500;
  r.duration = 1500;
  // The four prices stand in the order barrel, crystal, meteorite, gold, so this one costs 20
  // crystal and 10 meteorite.
  r.purchases.push_back({120, "shop_1", 1, {0, 20, 10, 0}, false});
  r.purchases.push_back({400, "shop_58", 58, {50, 0, 0, 30}, false});
  r.shipments.push_back({900, "Crystal_S", 100});
  r.thefts = 2;
  r.kills = 3;
  // Samples lie ten seconds apart from 0 to 1500, both ends included, which makes 151 and matches
  // the duration. The last value is the money, 5 * 150 = 750 at the end; the one before it drops
  // back to 0 every 40 samples, so its line goes up and down.
  for (int i = 0; i <= 150; ++i)
    r.samples.push_back({i * 10.0, {i, 2 * i, 3 * i, i / 2}, i % 40, 5 * i});
  // The final state is the last sample, which is where the 750 in the JSON and the summary comes
  // from.
  r.final_state = r.samples.back();
  return r;
}

TEST(SimReport, JsonHoldsTheRun) {
  const SimReport r = sample_report();
  const nlohmann::json j = r.to_json();
  EXPECT_EQ(j["scene"], "Level_1");
  EXPECT_EQ(j["passed_at"], 1500);
  ASSERT_EQ(j["purchases"].size(), 2u);
  EXPECT_EQ(j["purchases"][1]["index"], 58);
  EXPECT_EQ(j["purchases"][1]["price"]["barrel"], 50);
  EXPECT_EQ(j["purchases"][1]["price"]["gold"], 30);
  EXPECT_EQ(j["shipments"][0]["line"], "Crystal_S");
  EXPECT_EQ(j["thefts"], 2);
  EXPECT_EQ(j["kills"], 3);
  EXPECT_EQ(j["final"]["money"], 750);
  EXPECT_EQ(j["samples"].size(), 151u);

  // Only the flag is cleared and passed_at still holds 1500, so the null has to come from the flag
  // and not from the stored time.
  SimReport failed = r;
  failed.passed = false;
  EXPECT_TRUE(failed.to_json()["passed_at"].is_null());
}

TEST(SimReport, SummaryNamesTimesPurchasesAndLosses) {
  const std::string s = sample_report().summary();
  EXPECT_NE(s.find("passed after 25:00"), std::string::npos) << s;
  // 120 seconds reads as 2:00 and 400 as 6:40. Resources with a price of zero are left out of the
  // line.
  EXPECT_NE(s.find("2:00  shop_1 (#1)  20 crystal, 10 meteorite"), std::string::npos) << s;
  EXPECT_NE(s.find("6:40  shop_58 (#58)  50 barrel, 30 gold"), std::string::npos) << s;
  EXPECT_NE(s.find("thefts: 2, kills: 3"), std::string::npos) << s;
  EXPECT_NE(s.find("money 750"), std::string::npos) << s;
}

TEST(SimReport, ChartPlotsEverySeriesInsideItsAxes) {
  const SimReport r = sample_report();
  const std::string svg = r.svg_chart();
  ASSERT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  // The angle brackets make each name match a whole text element, so a longer label that merely
  // contains the word does not count.
  for (const char* name : {"barrels", "crystal", "meteorite", "gold", "energy", "money", "game time (minutes)"})
    EXPECT_NE(svg.find(std::string(">") + name + "<"), std::string::npos) << name;
  // Six series, each through every sample, inside the plot area (x 70..730, y 50..440).
  const std::regex polyline("<polyline[^>]*points=\"([^\"]*)\"");
  int series = 0;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), polyline); it != std::sregex_iterator(); ++it) {
    ++series;
    std::istringstream pts((*it)[1].str());
    std::string pt;
    int n = 0;
    // Points are separated by white space, so each read takes one "x,y" pair, which is then split
    // at its comma.
    while (pts >> pt) {
      const auto comma = pt.find(',');
      const double x = std::stod(pt.substr(0, comma)), y = std::stod(pt.substr(comma + 1));
      // The tiny margin allows for rounding in the printed coordinates. In SVG y grows downwards,
      // so 50 is the top of the plot and 440 its bottom.
      EXPECT_GE(x, 70 - 1e-6);
      EXPECT_LE(x, 730 + 1e-6);
      EXPECT_GE(y, 50 - 1e-6);
      EXPECT_LE(y, 440 + 1e-6);
      ++n;
    }
    // One point for each sample: the chart may not thin out or drop any.
    EXPECT_EQ(n, 151);
  }
  // Without this count the checks in the loop would pass unnoticed if the pattern matched no line
  // at all.
  EXPECT_EQ(series, 6);
  // The largest value (money 750) reaches the top of the value axis or near it, never above.
  EXPECT_NE(svg.find(">800<"), std::string::npos);
}

// A binding reads as "#target/component.operation(argument)". The component and the argument may
// be missing and are then empty, but the "#" and the operation are required, and an opened bracket
// must be closed.
TEST(SceneLayoutBindings, ParseAsWritten) {
  const struct {
    const char* text;
    bool valid;
    const char* target;
    const char* component;
    const char* operation;
    const char* argument;
  } cases[] = {
      {"#Spaceman/Spaceman.toGold", true, "Spaceman", "Spaceman", "toGold", ""},
      {"#panel.SetActive(false)", true, "panel", "", "SetActive", "false"},
      {"#ads/AdsController.More_Gold", true, "ads", "AdsController", "More_Gold", ""},
      {"#x/Thing.Set(5)", true, "x", "Thing", "Set", "5"},
      {"Spaceman.toGold", false, "", "", "", ""},
      {"#x/Thing", false, "", "", "", ""},
      {"#x.Op(", false, "", "", "", ""},
  };
  for (const auto& c : cases) {
    const auto b = LayoutBinding::parse(c.text);
    // This has to come before the fields are read: it stops the test when a valid text was
    // refused, and the next line skips the texts that were rightly refused.
    ASSERT_EQ(b.has_value(), c.valid) << c.text;
    if (!b) continue;
    EXPECT_EQ(b->target, c.target) << c.text;
    EXPECT_EQ(b->component, c.component) << c.text;
    EXPECT_EQ(b->operation, c.operation) << c.text;
    EXPECT_EQ(b->argument, c.argument) << c.text;
  }
}

TEST(SceneLayout, ReadsNestingReferencesAndButtons) {
  const auto dir = std::filesystem::temp_directory_path() / "orebase_layout_test";
  std::filesystem::create_directories(dir);
  const auto file = dir / "scene.json";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the layout is read. The stray string among the objects must not make the reading fail.
  std::ofstream(file) << R"json({"scene":"S","objects":[
    {"id":"hud"},
    {"id":"panel","parent":"hud","active":false,"components":[{"type":"PriceCorection","fields":{"Gold_S_Text":"#gold/Label"}}]},
    {"id":"gold","parent":"panel","components":[{"type":"Label"}]},
    {"id":"close","parent":"panel","components":[{"type":"Button","fields":{"on_click":["#panel.SetActive(false)"]}}]},
    {"id":"tpl","template":true,"components":[{"type":"Button"}]},
    {"id":"list","components":[{"type":"Tutorial","fields":{"All_Page_S":["#a","#b"],"Prim_Object_Index":4}}]},
    "not an object"
  ]})json";
  std::string error;
  const auto layout = SceneLayout::read(file, &error);
  ASSERT_TRUE(layout) << error;
  EXPECT_EQ(layout->name(), "S");
  // The search climbs through the parents, gold to panel to hud. An object counts as inside
  // itself, but a parent is not inside its child.
  EXPECT_TRUE(layout->inside("gold", "hud"));
  EXPECT_TRUE(layout->inside("panel", "panel"));
  EXPECT_FALSE(layout->inside("hud", "panel"));
  EXPECT_FALSE(layout->find("panel")->active);
  // The reference is written "#gold/Label"; only the object's id comes back, without the "#" and
  // the component. A field that is not there gives an empty string, as the next check shows.
  EXPECT_EQ(layout->find("panel")->ref("PriceCorection", "Gold_S_Text"), "gold");
  EXPECT_EQ(layout->find("panel")->ref("PriceCorection", "Crystal_S_Text"), "");
  EXPECT_EQ(layout->find("list")->refs("Tutorial", "All_Page_S"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(layout->find("list")->int_field("Tutorial", "Prim_Object_Index"), 4);
  ASSERT_EQ(layout->buttons("panel").size(), 1u);  // the template's button is no scene button
  EXPECT_EQ(layout->buttons().size(), 1u);
  EXPECT_EQ(layout->buttons("panel")[0]->bindings()[0].target, "panel");

  // This is well-formed JSON whose objects are a number instead of a list, so it is the shape that
  // is refused and not the syntax.
  std::ofstream(dir / "broken.json") << "{\"objects\": 3}";
  EXPECT_FALSE(SceneLayout::read(dir / "broken.json", &error));
  EXPECT_FALSE(SceneLayout::read(dir / "missing.json", &error));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ob::test
