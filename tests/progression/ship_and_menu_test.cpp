// The ship's cargo, the passed flag, and the main menu that reads it.
#include "progression_fixture.hpp"

#include "core/save_keys.hpp"
#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"
#include "progression/main_menu.hpp"
#include "progression/transfer_resources.hpp"

#include <unistd.h>

namespace ob {
namespace {

// Presses the buttons of the ship's cargo view and of the main menu, then compares labels, ledger
// fields and stored values. A table ties each cargo line's button to its deposit, its shipped
// counter and their two store keys, so one loop can check all five lines alike. A press moves
// cargo in hundreds from the ledger to the ship; once all lines reach their targets the level's
// passed flag goes into the store, which is where the menu reads it. The durability test calls the
// components directly and swaps the whole engine, leaving the store file as the only link between
// its halves.
struct CargoLine {
  const char* name;
  const char* button;  // the press
  const char* rig;     // its error animation
  const char* label;
  int GameController::*source;
  LevelKey source_key;
  int Transfer_Resources::*shipped;
  LevelKey key;
};

// Ids and keys must match the scene and the store to the letter: the meteorite line drops its last
// e in the widgets and the shipped key but keeps it in the deposit key, and the energy label has
// no _s ending.
const CargoLine kCargo[] = {
    {"barrel", "btn_barrel_s", "btn_barrel_s", "text_barrel_s", &GameController::D_Barrel_S, LevelKey::D_Barrel_S,
     &Transfer_Resources::Barrel_S_inShip, LevelKey::Barrel_S_inShip},
    {"crystal", "btn_crystal_s", "btn_crystal_s", "text_crystal_s", &GameController::D_Crystal_S, LevelKey::D_Crystal_S,
     &Transfer_Resources::Crystal_S_inShip, LevelKey::Crystal_S_inShip},
    {"meteorite", "btn_meteorit_s", "btn_meteorit_s", "text_meteorit_s", &GameController::D_Meteorite_S,
     LevelKey::D_Meteorite_S, &Transfer_Resources::Meteorit_S_inShip, LevelKey::Meteorit_S_inShip},
    {"gold", "btn_gold_s", "btn_gold_s", "text_gold_s", &GameController::D_Gold_S, LevelKey::D_Gold_S,
     &Transfer_Resources::Gold_S_inShip, LevelKey::Gold_S_inShip},
    {"energy", "btn_energy_s", "btn_energy_s", "text_energy", &GameController::Energy, LevelKey::Energy,
     &Transfer_Resources::Energy_inShip, LevelKey::Energy_inShip},
};

class ShipTest : public test::ProgressionFixture {
 protected:
  void SetUp() override { open_level("Level_1"); }
  // The single frame lets the level's start run before a test touches its components.
  void open_level(const std::string& scene) {
    load(scene);
    frames(1);
  }
  Transfer_Resources& ship() { return comp<Transfer_Resources>("ship"); }
  void open_view() { press("open_ship"); }
  // A reference into the ledger of the current scene, so tests can set a deposit as well as read
  // it; take it afresh after a load.
  int& source(const CargoLine& c) { return ledger().*c.source; }
  int errors(const CargoLine& c) { return comp<AnimationRig>(c.rig).play_count("Transfer_Button_Error"); }
  // Energy has a target of its own and the other four lines share one, so the labels read
  // "100/200" for energy and "100/300" for the rest.
  int target(const CargoLine& c) {
    return c.key == LevelKey::Energy_inShip ? ship().Need_Energy : ship().Need_Total_Resurces;
  }
  // Deposits large enough for every line; the store holds them as the ledger would.
  void fill_deposits(int amount) {
    ledger().Add_Deposit_D_Barrel_S(amount);
    ledger().Add_Deposit_Crystal_S(amount);
    ledger().Add_Deposit_Meteorite(amount);
    ledger().Add_Deposit_Gold(amount);
    ledger().Add_Energy(amount);
  }
  // Gives the raw stored number, 0 when the key is absent, so callers compare it with kDoneFlag.
  // Levels count from zero: Level_1 is 0.
  int passed(int level) { return store().get_int(level_key(LevelKey::Global_Level_, level)); }
};

// The cargo is stored after the level has started and before the view opens, so the labels can
// only be right if opening reads the store. Crystal must show 200, not the 900 kept under index 1.
TEST_F(ShipTest, OpeningTheViewShowsTheCameraPanelAndStoredCargo) {
  store().set_int("Crystal_S_inShip0", 200);
  store().set_int("Energy_inShip0", 100);
  store().set_int("Crystal_S_inShip1", 900);  // another level's cargo
  open_view();
  EXPECT_TRUE(active("ship_camera"));
  EXPECT_TRUE(active("ship_gui"));
  EXPECT_EQ(text("text_barrel_s"), "0/300");
  EXPECT_EQ(text("text_crystal_s"), "200/300");
  EXPECT_EQ(text("text_energy"), "100/200");
  press("close_ship");
  EXPECT_FALSE(active("ship_gui"));
  EXPECT_FALSE(active("ship_camera"));
}

TEST_F(ShipTest, EachLineShipsAHundredFromItsOwnSourceOrRefuses) {
  open_view();
  for (const auto& c : kCargo) {
    SCOPED_TRACE(c.name);
    source(c) = 99;
    // The two sounds are shared by all lines, so their counts are compared as differences; the
    // error animation belongs to one button and can be compared with 1.
    const int transfers = plays("ship_transfer"), refusals = plays("ship_error");
    press(c.button);
    EXPECT_EQ(source(c), 99);
    EXPECT_EQ(ship().*c.shipped, 0);
    EXPECT_EQ(errors(c), 1);
    EXPECT_EQ(plays("ship_error"), refusals + 1);
    EXPECT_EQ(store().get_int(level_key(c.key, 0)), 0);

    source(c) = 100;  // exactly enough, mirrored in the store as the ledger would
    // Without this seed, the check for a stored 0 after the press could not tell a written zero
    // from a missing key.
    store().set_int(level_key(c.source_key, 0), 100);
    press(c.button);
    EXPECT_EQ(source(c), 0);
    EXPECT_EQ(store().get_int(level_key(c.source_key, 0)), 0);
    EXPECT_EQ(ship().*c.shipped, 100);
    EXPECT_EQ(store().get_int(level_key(c.key, 0)), 100);
    EXPECT_EQ(text(c.label), "100/" + std::to_string(target(c)));
    EXPECT_EQ(plays("ship_transfer"), transfers + 1);
    EXPECT_EQ(errors(c), 1);
  }
  // Only the pressed line moved: every other source is untouched.
  EXPECT_EQ(store().get_int("D_Barrel_S1"), 0);
}

// The fullness test looks at the cargo before a press, not after it. With a target of 250, presses
// at 0, 100 and 200 all ship, which ends at 300; the fourth finds 300 and is refused, although 700
// gold is left.
TEST_F(ShipTest, FullLineRefusesAndTheLastPressOvershootsATargetOffTheHundreds) {
  fill_deposits(1000);
  ship().Need_Total_Resurces = 250;
  open_view();
  for (int i = 0; i < 3; ++i) press("btn_gold_s");
  EXPECT_EQ(ship().Gold_S_inShip, 300);
  EXPECT_EQ(text("text_gold_s"), "300/250");
  EXPECT_EQ(ledger().D_Gold_S, 700);
  press("btn_gold_s");
  EXPECT_EQ(ship().Gold_S_inShip, 300);
  EXPECT_EQ(ledger().D_Gold_S, 700);
  EXPECT_EQ(comp<AnimationRig>("btn_gold_s").play_count("Transfer_Button_Error"), 1);
  EXPECT_EQ(store().get_int("Gold_S_inShip0"), 300);
}

// Each of the four deposit lines needs three presses to reach 300 and energy needs two to reach
// 200. Deposits of 1000 rule out a refusal for shortage.
TEST_F(ShipTest, PassedFlagIsWrittenByThePressThatFillsTheLastLine) {
  fill_deposits(1000);
  open_view();
  for (const char* b : {"btn_barrel_s", "btn_crystal_s", "btn_meteorit_s", "btn_gold_s"})
    for (int i = 0; i < 3; ++i) press(b);
  press("btn_energy_s");
  EXPECT_EQ(passed(0), 0);  // energy one press short
  press("btn_energy_s");
  EXPECT_EQ(passed(0), kDoneFlag);
  EXPECT_EQ(passed(1), 0);
  EXPECT_EQ(world().scene_name(), "Level_1");  // no scene change
}

// With targets of zero an empty hold already counts as full. The check for a finished level
// follows a refused press too, so the flag is written although nothing was shipped.
TEST_F(ShipTest, ZeroTargetsPassTheLevelOnTheFirstPressEvenARefusedOne) {
  ship().Need_Total_Resurces = 0;
  ship().Need_Energy = 0;
  open_view();
  press("btn_crystal_s");  // nothing in the deposit
  EXPECT_EQ(comp<AnimationRig>("btn_crystal_s").play_count("Transfer_Button_Error"), 1);
  EXPECT_EQ(passed(0), kDoneFlag);
}

// The transfer is called without opening the view, so it has to fetch the stored 200 itself before
// adding 100. Counting from an unread zero would store 100 and lose the earlier cargo.
TEST_F(ShipTest, APressBeforeTheViewOpenedKeepsWhatTheStoreHolds) {
  store().set_int("Barrel_S_inShip0", 200);
  ledger().Add_Deposit_D_Barrel_S(100);
  ship().Transfer_Barrel_S();
  EXPECT_EQ(store().get_int("Barrel_S_inShip0"), 300);
}

TEST_F(ShipTest, CargoSurvivesAReloadAndEachLevelKeepsItsOwn) {
  fill_deposits(500);
  open_view();
  press("btn_meteorit_s");
  press("btn_meteorit_s");
  press("btn_energy_s");
  // From 500 each, two meteorite presses leave 300 and ship 200, and one energy press ships 100.
  // The reload has to bring these figures back from the store.
  ledger().Restart();
  frames(2);  // the load at the end of the first, the level's start in the second
  open_view();
  EXPECT_EQ(text("text_meteorit_s"), "200/300");
  EXPECT_EQ(text("text_energy"), "100/200");
  EXPECT_EQ(ledger().D_Meteorite_S, 300);

  open_level("Level_2");
  open_view();
  EXPECT_EQ(text("text_meteorit_s"), "0/300");
  ledger().Add_Deposit_Meteorite(100);
  press("btn_meteorit_s");
  EXPECT_EQ(store().get_int("Meteorit_S_inShip1"), 100);
  EXPECT_EQ(store().get_int("Meteorit_S_inShip0"), 200);
}

// The flag must not wait for the scene change, or quitting during the delay would lose it. The
// checks at 7.9 and 8.1 seconds bracket the eight seconds without depending on the exact frame.
TEST_F(ShipTest, LevelEndStoresTheFlagAtOnceAndLeavesEightSecondsLater) {
  ship().toNext_Text();
  EXPECT_EQ(passed(0), kDoneFlag);
  seconds(7.9);
  EXPECT_EQ(world().scene_name(), "Level_1");
  seconds(0.2);
  EXPECT_EQ(world().scene_name(), "Level_Error");
}

TEST(ShipDurability, CargoAndPassedFlagSurviveANewEngineOnTheSameStoreFile) {
  // The process id keeps test runs in parallel out of each other's directory; clearing it first
  // removes a leftover store that would change the starting figures.
  const auto dir = std::filesystem::temp_directory_path() / ("orebase-ship-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    // Declared before the engine that uses it, the store is destroyed after it. Both end with this
    // block, so the second half opens the file anew and shares no memory with the first.
    auto store = SqliteStore::open(store_path(dir));
    ASSERT_TRUE(store);
    Engine engine(test::progression_config(), *store);
    ASSERT_TRUE(engine.load_scene("Level_1"));
    engine.frame();
    auto* g = engine.world()->find_id("ledger")->get<GameController>();
    auto* ship = engine.world()->find_id("ship")->get<Transfer_Resources>();
    // Targets of 100 let a single transfer fill a line, so the five calls below are enough to pass
    // the level.
    ship->Need_Total_Resurces = 100;
    ship->Need_Energy = 100;
    // The list compiles only while all five methods have the same signature. Adding 150 and
    // shipping 100 leaves the 50 that is checked after the restart.
    for (auto add : {&GameController::Add_Deposit_D_Barrel_S, &GameController::Add_Deposit_Crystal_S,
                     &GameController::Add_Deposit_Meteorite, &GameController::Add_Deposit_Gold,
                     &GameController::Add_Energy})
      (g->*add)(150);
    ship->Enable_Transfer();
    ship->Transfer_Barrel_S();
    ship->Transfer_Crystal_S();
    ship->Transfer_Meteorit_S();
    ship->Transfer_Gold_S();
    ship->Transfer_Energy();
  }
  auto store = SqliteStore::open(store_path(dir));
  ASSERT_TRUE(store);
  Engine engine(test::progression_config(), *store);
  ASSERT_TRUE(engine.load_scene("Level_1"));
  engine.frame();
  auto* ship = engine.world()->find_id("ship")->get<Transfer_Resources>();
  ship->Enable_Transfer();
  EXPECT_EQ(ship->Barrel_S_inShip, 100);
  EXPECT_EQ(ship->Energy_inShip, 100);
  // The lowered target lived only in the first engine's component, so the scene's 300 is back,
  // while the shipped 100 comes from the file.
  EXPECT_EQ(engine.world()->find_id("text_gold_s")->get<Label>()->text, "100/300");
  EXPECT_EQ(engine.world()->find_id("ledger")->get<GameController>()->D_Gold_S, 50);
  // The menu goes by the stored flag and does not recount the cargo, so 100 of 300 still shows as
  // passed.
  ASSERT_TRUE(engine.load_scene("Main Menu"));
  engine.frame();
  EXPECT_EQ(engine.world()->find_id("text_1")->get<Label>()->text, "Passed");
  std::filesystem::remove_all(dir);
}

// ---- the main menu ----------------------------------------------------------------------

class MainMenuTest : public test::ProgressionFixture {
 protected:
  // The menu sets its buttons from the store during this frame; values stored later do not show
  // until the next load.
  void open_menu() {
    load("Main Menu");
    frames(1);
  }
  Button& btn(const std::string& id) { return comp<Button>(id); }
  bool black(const std::string& id) { return btn(id).color == glm::vec4(0, 0, 0, 1); }
};

TEST_F(MainMenuTest, ButtonsFollowThePassedFlagsAndTheSecondLevelsPurchase) {
  // Three values to store, then the expected menu. A 0 means the key is left out, not stored as
  // zero.
  struct Row {
    int first_passed, element_58, second_passed;
    bool btn_1_open, btn_2_open, groups_shown;
  };
  // The first button closes when the first flag is 777, the second opens when element 58 is 777,
  // and the groups give way to the reload panel only when both flags are 777. So {777, 777, 0}
  // shows "Passed" beside an open second level with the groups still up.
  const Row rows[] = {
      {0, 0, 0, true, false, true},      {0, 0, 777, true, false, true},  // not passed, not available
      {0, 777, 0, true, true, true},     {0, 777, 777, true, true, true},  // second level open
      {777, 0, 0, false, false, true},                                     // first passed
      {777, 777, 0, false, true, true},                                    // first passed, second open
      {777, 0, 777, false, false, false}, {777, 777, 777, false, true, false},  // both passed
      {777, 1, 0, false, false, true},   {1, 777, 1, true, true, true},  // only 777 counts
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.first_passed << " / " << r.element_58 << " / " << r.second_passed);
    // All rows share one store, so flags of the row before would otherwise leak into this one.
    store().delete_all();
    if (r.first_passed) store().set_int("Global_Level_0", r.first_passed);
    if (r.element_58) store().set_int("58", r.element_58);
    if (r.second_passed) store().set_int("Global_Level_1", r.second_passed);
    open_menu();
    EXPECT_EQ(btn("btn_1").interactable, r.btn_1_open);
    EXPECT_EQ(text("text_1"), r.btn_1_open ? "Level 1" : "Passed");
    EXPECT_EQ(black("btn_1"), !r.btn_1_open);
    EXPECT_EQ(btn("btn_2").interactable, r.btn_2_open);
    EXPECT_EQ(text("text_2"), r.btn_2_open ? "Level 2" : "Not Available");
    EXPECT_EQ(black("btn_2"), !r.btn_2_open);
    EXPECT_EQ(active("btn_1_gui"), r.groups_shown);
    EXPECT_EQ(active("btn_2_gui"), r.groups_shown);
    EXPECT_EQ(active("reload_panel"), !r.groups_shown);
  }
}

TEST_F(MainMenuTest, WithoutAReloadPanelBothGroupsStayWhenBothLevelsArePassed) {
  store().set_int("Global_Level_0", 777);
  store().set_int("Global_Level_1", 777);
  load("Main Menu");
  // This has to happen between the load and the first frame, since the menu decides what to show
  // in that frame.
  comp<Main_Menu>("menu").Reload_Panel = nullptr;
  frames(1);
  EXPECT_TRUE(active("btn_1_gui"));
  EXPECT_TRUE(active("btn_2_gui"));
  EXPECT_EQ(text("text_1"), "Passed");
}

TEST_F(MainMenuTest, LevelButtonsHideTheMenuShowLoadingAndLoadTheirLevel) {
  struct Case {
    const char* button;
    const char* scene;
    int level;
  };
  store().set_int("58", 777);
  for (const Case c : {Case{"btn_1", "Level_1", 0}, Case{"btn_2", "Level_2", 1}}) {
    open_menu();
    // The press swaps the menu for the loading screen at once, while the scene itself changes in
    // the next frame; the checks before and after that frame depend on this order.
    press(c.button);
    EXPECT_FALSE(active("box")) << c.button;
    EXPECT_TRUE(active("loading")) << c.button;
    frames(1);
    EXPECT_EQ(world().scene_name(), c.scene);
    EXPECT_EQ(ledger().Global_Level, c.level);
  }
}

TEST_F(MainMenuTest, DisabledLevelButtonDoesNotLoad) {
  open_menu();
  // Pressed directly because the fixture's press() asserts success, whereas here the refusal is
  // the expected result.
  EXPECT_FALSE(btn("btn_2").press());
  frames(1);
  EXPECT_EQ(world().scene_name(), "Main Menu");
}

TEST_F(MainMenuTest, AShippedLevelIsPassedInTheMenuAndDeleteAllStartsOver) {
  open_menu();
  press("btn_1");
  frames(1);
  ASSERT_EQ(world().scene_name(), "Level_1");
  // This reference is good only while Level_1 is loaded; it must not be used after the press that
  // returns to the menu.
  auto& ship = comp<Transfer_Resources>("ship");
  ship.Need_Total_Resurces = 100;
  ship.Need_Energy = 100;
  ledger().Full_Res();
  // Exactly one press's worth of energy, matching the lowered target.
  ledger().Add_Energy(100);
  press("open_ship");
  for (const auto& c : kCargo) press(c.button);
  ASSERT_EQ(store().get_int("Global_Level_0"), kDoneFlag);
  store().set_int("58", kDoneFlag);  // the purchase that opens the second level
  press("to_menu");
  // As with a restart, the load comes at the end of the first frame and the menu's start in the
  // second.
  frames(2);
  ASSERT_EQ(world().scene_name(), "Main Menu");
  EXPECT_EQ(text("text_1"), "Passed");
  EXPECT_FALSE(btn("btn_1").interactable);
  EXPECT_TRUE(btn("btn_2").interactable);

  // A text entry besides the numeric flags, so the wipe has to cover both kinds.
  store().set_text("UserName", "ada");
  press("delete_all");
  frames(2);
  ASSERT_EQ(world().scene_name(), "Main Menu");
  // Checked after the menu has started again, so its start must not write anything back either.
  EXPECT_TRUE(store().entries().empty());
  EXPECT_TRUE(btn("btn_1").interactable);
  EXPECT_EQ(text("text_1"), "Level 1");
  EXPECT_EQ(text("text_2"), "Not Available");
}

// The wipe takes the other level's flag along with this level's gold, yet the scene that comes
// back is Level_2 and not the menu. The empty store also shows that a level's start writes no
// defaults.
TEST_F(MainMenuTest, ResetFromALevelWipesTheStoreAndReloadsThatLevel) {
  load("Level_2");
  frames(1);
  ledger().Add_Deposit_Gold(40);
  store().set_int("Global_Level_0", 777);
  press("reset");
  frames(2);
  EXPECT_EQ(world().scene_name(), "Level_2");
  EXPECT_TRUE(store().entries().empty());
  EXPECT_EQ(ledger().D_Gold_S, 0);
  EXPECT_EQ(text("d_gold_text"), "0");
}

}  // namespace
}  // namespace ob
