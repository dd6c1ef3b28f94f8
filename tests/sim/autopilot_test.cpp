// The autopilot through both levels of the game: the balance bounds, the
// passed flags and the main menu afterwards, every agent kept moving while it
// has somewhere to go, and the same run twice.
#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"
#include "platform/ui.hpp"
#include "progression/main_menu.hpp"
#include "sim/autopilot.hpp"
#include "sim/driver.hpp"
#include "support/agent_watch.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace ob::test {
namespace {

constexpr double kMinute = 60;

// One game process: an empty in-memory save, the game's scenes, a driver.
struct Session {
  MemoryStore store;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<Driver> driver;
  std::set<std::string> ops;      // every driver operation the autopilot issued
  std::vector<Json> wrong_reads;  // reads of anything but what the screen shows
  AgentWatch still{30};           // agents standing still with somewhere to go

  explicit Session(uint64_t seed) {
    EngineConfig c;
    c.scenes_dir = OREBASE_SOURCE_SCENES;
    c.seed = seed;
    c.network = true;
    engine = std::make_unique<Engine>(c, store);
    driver = std::make_unique<Driver>(*engine);
  }

  AutopilotOptions options(double max_minutes) {
    AutopilotOptions o;
    o.max_seconds = max_minutes * kMinute;
    o.on_command = [this](const Json& c) {
      const std::string op = c.value("op", std::string());
      ops.insert(op);
      if (op == "get" && c.contains("component")) {
        const std::string type = c["component"].get<std::string>();
        const std::string field = c.value("field", std::string());
        const bool seen = (type == "Label" && field == "text") || (type == "Button" && field == "interactable");
        if (!seen) wrong_reads.push_back(c);
      }
    };
    o.stop_when = [this] {
      if (engine->world()) still.look(*engine->world());
      return false;
    };
    return o;
  }

  void load(const std::string& scene) {
    std::string error;
    ASSERT_TRUE(engine->load_scene(scene, &error)) << error;
  }

  Main_Menu* menu() {
    for (auto& o : engine->world()->objects())
      if (auto* m = o->get<Main_Menu>()) return m;
    return nullptr;
  }
};

// Only what a player does and sees: no writes, no calls, no messages.
void expect_player_actions_only(const Session& s) {
  const std::set<std::string> allowed = {"step", "get", "position", "view", "find", "press", "tap",
                                         "joystick", "joystick_release", "ad", "store_get"};
  for (const auto& op : s.ops) EXPECT_TRUE(allowed.count(op)) << "the autopilot issued \"" << op << "\"";
  EXPECT_TRUE(s.wrong_reads.empty()) << s.wrong_reads.front().dump();
}

TEST(AutopilotLevels, BothLevelsPassWithinTheirBoundsAndTheMenuFollows) {
  Session s(11);
  s.load("Level_1");
  Autopilot first(*s.driver, s.options(60));
  const SimReport one = first.play_level();
  ASSERT_TRUE(one.passed) << one.summary();
  EXPECT_GE(one.passed_at, 10 * kMinute) << one.summary();
  EXPECT_LE(one.passed_at, 45 * kMinute) << one.summary();
  EXPECT_EQ(s.store.get_int("Global_Level_0"), 777);
  EXPECT_EQ(s.store.get_int("58"), 777) << "the element that opens the second level was not bought\n" << one.summary();

  ASSERT_TRUE(first.return_to_menu());
  Main_Menu* menu = s.menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->Text_1 && menu->Btn_1 && menu->Btn_2);
  EXPECT_EQ(menu->Text_1->text, "Passed");
  EXPECT_FALSE(menu->Btn_1->interactable);
  EXPECT_TRUE(menu->Btn_2->interactable);
  if (menu->Reload_Panel) {
    EXPECT_FALSE(menu->Reload_Panel->active_in_hierarchy());
  }

  // The second level, entered the way a player does.
  const Json pressed = s.driver->handle({{"op", "press"}, {"object", menu->Btn_2->object().id}});
  ASSERT_TRUE(pressed.value("pressed", false)) << pressed.dump();
  s.driver->step(2);
  ASSERT_EQ(s.engine->active_scene(), "Level_2");
  Autopilot second(*s.driver, s.options(120));
  const SimReport two = second.play_level();
  ASSERT_TRUE(two.passed) << two.summary();
  EXPECT_GE(two.passed_at, 10 * kMinute) << two.summary();
  EXPECT_LE(two.passed_at, 90 * kMinute) << two.summary();
  EXPECT_EQ(s.store.get_int("Global_Level_1"), 777);

  ASSERT_TRUE(second.return_to_menu());
  menu = s.menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(menu->Reload_Panel, nullptr);
  EXPECT_TRUE(menu->Reload_Panel->active_in_hierarchy());
  for (GameObject* group : {menu->Btn_1_GUI, menu->Btn_2_GUI})
    if (group) {
      EXPECT_FALSE(group->active_in_hierarchy()) << group->id;
    }

  // Both runs kept to what a player does and sees.
  expect_player_actions_only(s);
  // Long play: no agent (astronaut, thieves, raider, robots) stood still for
  // more than 30 s of game time while it had somewhere to go.
  EXPECT_TRUE(s.still.findings().empty()) << s.still.listing();
  // The reports tell the same story as the save.
  for (const SimReport* r : {&one, &two}) {
    EXPECT_FALSE(r->purchases.empty());
    for (const auto& p : r->purchases) EXPECT_EQ(s.store.get_int(std::to_string(p.index)), 777) << p.element;
    double last = 0;
    for (const auto& p : r->purchases) {
      EXPECT_GE(p.time, last);
      last = p.time;
    }
  }
}

TEST(AutopilotLevels, TheSameSeedPlaysTheSameGame) {
  SimReport runs[2];
  for (auto& r : runs) {
    Session s(5);
    s.load("Level_1");
    Autopilot pilot(*s.driver, s.options(6));
    r = pilot.play_level();
  }
  EXPECT_FALSE(runs[0].purchases.empty()) << runs[0].summary();
  EXPECT_GT(runs[0].samples.size(), 30u);
  EXPECT_TRUE(runs[0] == runs[1]) << runs[0].to_json().dump() << "\n" << runs[1].to_json().dump();
}

}  // namespace
}  // namespace ob::test
