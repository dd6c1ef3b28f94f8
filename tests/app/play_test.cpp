// The game played in its window as a player plays it: every step under test
// is real window input (SDL events pushed by the script), and what it did is
// read back through the driver and from the screenshots.
#include "game_run.hpp"
#include "platform/camera.hpp"
#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"
#include "platform/ui.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ob {
namespace {

using test::GameRun;
using test::Diff;
using test::Png;
using test::TempDir;

#define REQUIRE_DISPLAY() \
  if (!test::have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed"

// The shipped scene loaded headless, to find where its widgets and objects are.
class Layout {
  static EngineConfig config() {
    EngineConfig c;
    c.scenes_dir = OREBASE_SOURCE_SCENES;
    return c;
  }

 public:
  explicit Layout(const std::string& scene) : engine_(config(), store_) {
    engine_.set_viewport({1280, 720});
    std::string error;
    EXPECT_TRUE(engine_.load_scene(scene, &error)) << error;
  }
  World& world() { return *engine_.world(); }
  glm::vec4 rect(const std::string& id) {
    GameObject* o = world().find_id(id);
    EXPECT_TRUE(o) << "no object " << id;
    if (!o) return {};
    if (auto* b = o->get<Button>()) return b->rect;
    if (auto* j = o->get<Joystick>()) return j->rect;
    if (auto* i = o->get<Image>()) return i->rect;
    if (auto* f = o->get<InputField>()) return f->rect;
    ADD_FAILURE() << id << " is no widget";
    return {};
  }
  glm::vec2 centre(const std::string& id) {
    const glm::vec4 r = rect(id);
    return {r.x + r.z / 2, r.y + r.w / 2};
  }
  glm::vec2 screen(glm::vec3 p) {
    const glm::vec3 s = main_camera(world())->world_to_screen(p);
    return {s.x, s.y};
  }

 private:
  MemoryStore store_;
  Engine engine_;
};

std::string click(glm::vec2 p, int frame, int hold = 2) {
  std::ostringstream s;
  s << R"({"op":"window_click","x":)" << p.x << R"(,"y":)" << p.y << R"(,"frame":)" << frame << R"(,"hold":)"
    << hold << "}";
  return s.str();
}

std::string pointer(glm::vec2 p, int frame) {
  std::ostringstream s;
  s << R"({"op":"window_pointer","x":)" << p.x << R"(,"y":)" << p.y << R"(,"frame":)" << frame << "}";
  return s.str();
}

std::string at(int frame, const std::string& command) {
  return R"({"op":"at_frame","frame":)" + std::to_string(frame) + R"(,"command":)" + command + "}";
}

// The answers the game printed, one JSON object per line.
std::vector<Json> answers(const std::string& out) {
  std::vector<Json> all;
  std::istringstream lines(out);
  for (std::string l; std::getline(lines, l);)
    if (!l.empty()) all.push_back(Json::parse(l, nullptr, false));
  return all;
}

class PlayTest : public ::testing::Test {
 protected:
  // Plays a shipped scene for `frames` frames with a script; the answers of
  // its driver lines are returned, the last frame is read into `shot`.
  std::vector<Json> play(const std::string& scene, int frames, std::vector<std::string> script,
                         Png* shot = nullptr, glm::ivec2 screen = {1280, 720}, bool keep_data = false) {
    // The pointer waits in a corner, out of the way of what is looked at.
    script.insert(script.begin(), pointer({1275, 715}, 1));
    std::string lines;
    for (const auto& l : script) lines += l + "\n";
    const auto file = dir_.write("script" + std::to_string(runs_) + ".jsonl", lines);
    const auto png = dir_ / ("shot" + std::to_string(runs_++) + ".png");
    const GameRun r = test::run_game(dir_, {"play", "--scene", scene, "--frames", std::to_string(frames),
                                            "--screenshot", png.string(), "--drive", file.string()},
                                      {}, true, screen);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (shot) {
      auto pic = test::read_png(png);
      EXPECT_TRUE(pic) << r.err;
      if (pic) *shot = *pic;
    }
    // Each run starts from a fresh save, unless the next one is a restart of this one.
    if (!keep_data) std::filesystem::remove_all(dir_ / "data");
    return answers(r.out);
  }

  TempDir dir_;
  int runs_ = 0;
};


// Advertisements of the level load a second after it starts; the clicks come after.
constexpr int kAdLoaded = 70;
const std::string kShortAds = R"({"op":"ads","seconds":1})";
const std::string kDepositLabel =
    R"({"op":"get","object":"deposit_barrel_text","component":"Label","field":"text"})";
const std::string kDepositKey = R"({"op":"store_get","key":"D_Barrel_S0"})";
const std::string kAdState = R"({"op":"ad","action":"state"})";

TEST_F(PlayTest, AnAdvertisementCoversTheGameWhileItPlays) {
  REQUIRE_DISPLAY();
  Layout level("Level_1");
  Png before, during;
  play("Level_1", kAdLoaded + 30, {kShortAds, click(level.centre("btn_rewards"), 20)}, &before);
  const auto a = play("Level_1", kAdLoaded + 30,
                      {kShortAds, click(level.centre("btn_rewards"), 20), click(level.centre("ad_barrel"), kAdLoaded),
                       at(kAdLoaded + 28, kAdState)},
                      &during);
  ASSERT_GT(during.width, 0);
  EXPECT_EQ(a.back()["ad"]["format"], "rewarded") << a.back();
  // The whole picture changes, the middle of the screen most of all.
  const Diff middle = diff(before, during, {320, 180, 960, 540});
  EXPECT_GT(middle.count, 640 * 360 / 2);
  EXPECT_LT(middle.lo.x, 340);
  EXPECT_GT(middle.hi.x, 940);
}

TEST_F(PlayTest, AWatchedAdvertisementRewardsAndOneClosedEarlyDoesNot) {
  REQUIRE_DISPLAY();
  Layout level("Level_1");
  // The close button stands at the top right of the advertisement.
  const glm::vec2 close(1150, 44);
  struct Case {
    const char* name;
    int close_at;
    const char* label;
    int stored;
  };
  const std::vector<Case> cases = {
      {"waited out", kAdLoaded + 75, "100", 100},  // 1 s is 60 frames
      {"closed early", kAdLoaded + 30, "0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int end = kAdLoaded + 95;
    const auto a = play("Level_1", end + 2,
                        {kShortAds, click(level.centre("btn_rewards"), 20), click(level.centre("ad_barrel"), kAdLoaded),
                         pointer({700, 400}, kAdLoaded + 4),
                         click(close, c.close_at), at(end, kDepositLabel), at(end, kDepositKey), at(end, kAdState)});
    ASSERT_GE(a.size(), 3u);
    const Json& label = a[a.size() - 3];
    const Json& stored = a[a.size() - 2];
    const Json& state = a[a.size() - 1];
    EXPECT_EQ(label["value"], c.label) << label;
    EXPECT_EQ(stored["value"], c.stored) << stored;
    EXPECT_TRUE(state["ad"].is_null()) << "the advertisement is gone: " << state;
  }
}

TEST_F(PlayTest, DraggingTheJoystickPansTheCameraAndLeavesTheAstronaut) {
  REQUIRE_DISPLAY();
  Layout level("Level_1");
  const glm::vec4 stick = level.rect("joystick");
  const glm::vec2 centre(stick.x + stick.z / 2, stick.y + stick.w / 2);
  const std::string rig = R"({"op":"get","object":"camera_rig"})";
  const std::string astronaut = R"({"op":"get","object":"Spaceman"})";
  const std::string joystick = R"({"op":"get","object":"joystick","component":"Joystick"})";
  const auto a = play("Level_1", 104,
                      {at(5, rig), at(5, astronaut), click(centre, 10, 60),
                       pointer(centre + glm::vec2(stick.z * 0.4f, -stick.w * 0.3f), 12), at(40, joystick),
                       at(100, rig), at(100, astronaut), at(100, joystick)});
  ASSERT_GE(a.size(), 6u);
  const Json rig_before = a[a.size() - 6]["value"]["position"], held = a[a.size() - 4]["value"];
  const Json rig_after = a[a.size() - 3]["value"]["position"];
  const Json man_before = a[a.size() - 5]["value"]["position"], man_after = a[a.size() - 2]["value"]["position"];
  const Json released = a[a.size() - 1]["value"];
  // Held right and up: the rig moved right (+x) and forward (+z).
  EXPECT_TRUE(held["held"].get<bool>()) << held;
  EXPECT_GT(held["horizontal"].get<double>(), 0.5);
  EXPECT_GT(held["vertical"].get<double>(), 0.3);
  EXPECT_GT(rig_after[0].get<double>(), rig_before[0].get<double>() + 2) << rig_before << " -> " << rig_after;
  EXPECT_GT(rig_after[2].get<double>(), rig_before[2].get<double>() + 2) << rig_before << " -> " << rig_after;
  // The press was never a tap on the world.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(man_after[i].get<double>(), man_before[i].get<double>(), 1e-3);
  // Let go, it centres.
  EXPECT_FALSE(released["held"].get<bool>()) << released;
  EXPECT_EQ(released["horizontal"].get<double>(), 0);
}

TEST_F(PlayTest, CursorsAreDrawnAsImagesWithNoNameBesideThem) {
  REQUIRE_DISPLAY();
  Layout level("Level_1");
  // The ground (the plain pointer), a deposit (the pickaxe) and the station (the hand).
  struct Case {
    const char* name;
    glm::vec2 at;
  };
  const std::vector<Case> cases = {
      {"ground", level.screen({-4, 0, -10})},
      {"deposit", level.screen({-9, 0.8f, 8})},
      {"station", level.screen({0, 1.5f, 2})},
  };
  // The glow on the object under the pointer is not what is looked at here.
  ::setenv("OREBASE_NO_HOVER_GLOW", "1", 1);
  struct Restore {
    ~Restore() { ::unsetenv("OREBASE_NO_HOVER_GLOW"); }
  } restore;
  Png away;
  play("Level_1", 12, {}, &away);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Png over;
    play("Level_1", 12, {pointer(c.at, 6)}, &over);
    ASSERT_GT(over.width, 0);
    const Diff d = diff(away, over, {0, 0, 1280, 700});
    // Something is drawn at the pointer, and only the image's own square:
    // a name beside it would reach far to the right.
    EXPECT_GT(d.count, 60);
    EXPECT_GE(d.lo.x, c.at.x - 4);
    EXPECT_GE(d.lo.y, c.at.y - 4);
    EXPECT_LE(d.hi.x, c.at.x + 30);
    EXPECT_LE(d.hi.y, c.at.y + 30);
  }
}

std::string store_set(const std::string& key, int value) {
  return R"({"op":"store_set","key":")" + key + R"(","value":)" + std::to_string(value) + "}";
}
std::string active(const std::string& id) { return R"({"op":"get","object":")" + id + R"("})"; }

TEST_F(PlayTest, FillingTheCargoShowsTheLevelEndAndLaunchFliesTheShipInView) {
  REQUIRE_DISPLAY();
  Layout level("Level_1");
  // Four lines full, energy one press short, and the energy for that press.
  std::vector<std::string> script;
  for (const char* k : {"Barrel_S_inShip0", "Crystal_S_inShip0", "Meteorit_S_inShip0", "Gold_S_inShip0"})
    script.push_back(store_set(k, 400));
  script.push_back(store_set("Energy_inShip0", 100));
  script.push_back(store_set("Energy0", 100));
  const std::string passed = R"({"op":"store_get","key":"Global_Level_0"})";
  const std::string ship_view = R"({"op":"view","object":"ship_launch"})";
  const std::string height = R"({"op":"position","object":"ship_launch"})";
  for (const std::string& l :
       {click(level.centre("btn_ship"), 20), at(34, active("cargo_panel_launch")), at(34, active("completion_panel")),
        click(level.centre("cargo_panel_energy_load"), 36), at(44, active("completion_panel")),
        at(44, active("cargo_panel_launch")), at(44, passed), click(level.centre("completion_panel_launch"), 50),
        at(60, active("hud")), at(110, ship_view), at(290, ship_view), at(110, height), at(290, height)})
    script.push_back(l);
  Png end;
  const auto a = play("Level_1", 292, script, &end);
  // Answers come in frame order; the last four are the ship seen and its place, at two moments.
  ASSERT_GE(a.size(), 10u);
  const size_t n = a.size() - 2;
  const Json early = a[n - 2], late = a[n];
  const Json low = a[n - 1], high = a[n + 1];
  // Before the last press there is no way to launch and no level end.
  EXPECT_FALSE(a[n - 8]["value"]["active"].get<bool>()) << "launch offered with a short cargo: " << a[n - 8];
  EXPECT_FALSE(a[n - 7]["value"]["active"].get<bool>()) << a[n - 7];
  // The press that fills the last line: the level end shows in the cargo panel's place, so one
  // Launch is offered (the completion panel's), and the level is passed.
  EXPECT_TRUE(a[n - 6]["value"]["active"].get<bool>()) << a[n - 6];
  EXPECT_FALSE(a[n - 5]["value"]["active"].get<bool>()) << "the cargo panel's Launch shows too: " << a[n - 5];
  EXPECT_EQ(a[n - 4]["value"], 777) << a[n - 4];
  // Launched: the HUD makes way, and the ship climbs while the view keeps it on screen.
  EXPECT_FALSE(a[n - 3]["value"]["active"].get<bool>()) << a[n - 3];
  EXPECT_TRUE(early["on_screen"].get<bool>()) << early;
  EXPECT_TRUE(late["on_screen"].get<bool>()) << late;
  EXPECT_EQ(late["camera"], "launch_camera") << late;
  EXPECT_GT(high["position"][1].get<double>(), low["position"][1].get<double>() + 2) << low << " -> " << high;
  // The launch view follows it: the ship stays near the middle of the screen.
  for (const Json& v : {early, late}) {
    EXPECT_NEAR(v["screen"][0].get<double>(), 640, 200) << v;
    EXPECT_NEAR(v["screen"][1].get<double>(), 360, 200) << v;
  }
}

TEST_F(PlayTest, EveryWipeOfTheSaveAsksFirstAndCancelKeepsIt) {
  REQUIRE_DISPLAY();
  struct Case {
    const char* name;
    const char* scene;
    std::vector<const char*> opens;  // buttons pressed before the confirmation shows
    const char* panel;
    const char* answer;
    int kept;  // the stored value afterwards
  };
  const std::vector<Case> cases = {
      {"level reset, cancelled", "Level_1", {"btn_menu", "btn_reset"}, "reset_confirm", "reset_confirm_cancel", 55},
      {"level reset, confirmed", "Level_1", {"btn_menu", "btn_reset"}, "reset_confirm", "reset_confirm_delete", 0},
      {"delete all progress, cancelled", "Main Menu", {"delete_all"}, "delete_confirm", "delete_confirm_cancel", 55},
      {"delete all progress, confirmed", "Main Menu", {"delete_all"}, "delete_confirm", "delete_confirm_delete", 0},
      {"start over, cancelled", "Main Menu", {"start_over"}, "start_over_confirm", "start_over_confirm_cancel", 55},
      {"start over, confirmed", "Main Menu", {"start_over"}, "start_over_confirm", "start_over_confirm_delete", 0},
  };
  const std::string key = R"({"op":"store_get","key":"D_Gold_S0"})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout(c.scene);
    std::vector<std::string> script = {store_set("D_Gold_S0", 55)};
    int frame = 10;
    for (const char* b : c.opens) {
      script.push_back(click(layout.centre(b), frame));
      frame += 8;
    }
    // Asked, and nothing wiped yet.
    script.push_back(at(frame, active(c.panel)));
    script.push_back(at(frame, key));
    script.push_back(click(layout.centre(c.answer), frame + 2));
    script.push_back(at(frame + 12, key));
    script.push_back(at(frame + 12, active(c.panel)));
    const auto a = play(c.scene, frame + 14, script);
    ASSERT_GE(a.size(), 4u);
    const size_t n = a.size();
    EXPECT_TRUE(a[n - 4]["value"]["active"].get<bool>()) << "the confirmation shows: " << a[n - 4];
    EXPECT_EQ(a[n - 3]["value"], 55) << a[n - 3];
    EXPECT_EQ(a[n - 2]["value"], c.kept) << a[n - 2];
    EXPECT_FALSE(a[n - 1]["value"]["active"].get<bool>()) << a[n - 1];
  }
}

std::string key(const char* name, int frame) {
  return R"({"op":"window_key","key":")" + std::string(name) + R"(","frame":)" + std::to_string(frame) + "}";
}

// F11 on a display larger than the window (and no window manager to resize
// it): the whole display shows the game, the same picture as the 1280 x 720
// window only larger, and a press lands on the widget drawn under it.
TEST_F(PlayTest, FullScreenFillsTheDisplayWithTheScaledGameAndPressesHitTheScaledWidgets) {
  REQUIRE_DISPLAY();
  Layout level("Level_1");
  const glm::ivec2 display(1920, 1080);
  const float k = 1.5f;  // 1080 / 720
  const glm::vec2 corner(1915, 1075);
  Png windowed, full, back;
  play("Level_1", 30, {}, &windowed);
  play("Level_1", 30, {key("F11", 2), pointer(corner, 4)}, &full, display);
  play("Level_1", 30, {key("F11", 2), key("F11", 10)}, &back, display);
  ASSERT_EQ(windowed.width, 1280);
  ASSERT_EQ(full.width, display.x);
  ASSERT_EQ(full.height, display.y);
  EXPECT_EQ(back.width, 1280) << "F11 again gives the window back";
  EXPECT_EQ(back.height, 720);

  // Nothing undrawn: no black band along any edge of the display.
  struct Band {
    const char* name;
    glm::ivec4 region;
  };
  for (const Band& b : std::vector<Band>{{"top", {0, 0, 1920, 40}},
                                          {"right", {1880, 0, 1920, 1080}},
                                          {"bottom", {0, 1040, 1920, 1080}},
                                          {"left", {0, 0, 40, 1080}}}) {
    int black = 0, all = 0;
    for (int y = b.region.y; y < b.region.w; y += 4)
      for (int x = b.region.x; x < b.region.z; x += 4, ++all)
        if (glm::all(glm::lessThan(full.at(x, y), glm::vec3(8)))) ++black;
    EXPECT_LT(black, all / 20) << b.name << " edge: " << black << " of " << all << " samples black";
  }

  // The full-screen picture is the window's scaled by 1.5: the 3D view and
  // the HUD at its corners alike. Compared as 16 x 16 blocks of the window.
  int blocks = 0, unlike = 0;
  for (int by = 0; by < 720; by += 16)
    for (int bx = 0; bx < 1280; bx += 16, ++blocks) {
      const glm::vec2 c(bx + 8, by + 8);
      const glm::vec3 d = glm::abs(windowed.mean(c, 6) - full.mean(c * k, 9));
      if (std::max({d.x, d.y, d.z}) > 30) ++unlike;
    }
  EXPECT_LT(unlike, blocks / 20) << unlike << " of " << blocks << " blocks differ from the window's picture";
  for (const char* id : {"btn_rewards", "btn_menu", "joystick"}) {
    const glm::vec2 c = level.centre(id);
    const glm::vec3 d = glm::abs(windowed.mean(c, 4) - full.mean(c * k, 6));
    EXPECT_LT(std::max({d.x, d.y, d.z}), 30) << id << " stands at its scaled place";
  }

  // A press at the scaled Menu button opens the game menu; one where the
  // button stood in the window does not.
  struct Press {
    const char* name;
    glm::vec2 at;
    bool opens;
  };
  const glm::vec2 menu = level.centre("btn_menu");
  for (const Press& p : std::vector<Press>{{"scaled", menu * k, true}, {"unscaled", menu, false}}) {
    SCOPED_TRACE(p.name);
    const auto a = play("Level_1", 30, {key("F11", 2), click(p.at, 10), at(24, active("game_menu"))}, nullptr, display);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.back()["value"]["active"].get<bool>(), p.opens) << a.back();
  }
}

std::string pad(const std::string& what, int frame, int hold = 2) {
  return R"({"op":"window_pad",)" + what + R"(,"frame":)" + std::to_string(frame) + R"(,"hold":)" +
         std::to_string(hold) + "}";
}
std::string pad_axis(const char* axis, double value, int frame, int hold) {
  return pad(std::string(R"("axis":")") + axis + R"(","value":)" + std::to_string(value), frame, hold);
}
std::string pad_button(const char* button, int frame) {
  return pad(std::string(R"("button":")") + button + "\"", frame);
}
std::string pad_plug(bool in, int frame) { return pad(std::string(R"("plug":)") + (in ? "true" : "false"), frame); }
const std::string kHideTutorial = R"({"op":"set_active","object":"tutorial","active":false})";
const std::string kRig = R"({"op":"position","object":"camera_rig"})";
const std::string kAstronaut = R"({"op":"position","object":"Spaceman"})";
double x_of(const Json& a) { return a["position"][0].get<double>(); }

// A gamepad plugged in while the level runs: the left stick pans like the
// on-screen joystick, the right stick brings the pointer over the ground and A
// taps it (the astronaut walks), A on a bar button opens its panel, B closes
// it, Start opens the game menu; pulled out and plugged in again, it still steers.
TEST_F(PlayTest, AGamepadPansTapsPressesAndClosesPanels) {
  REQUIRE_DISPLAY();
  // The pointer starts in the middle of the screen when the pad takes it; at
  // full deflection it crosses 1.1 screen heights a second (13.2 px a frame).
  const auto a = play(
      "Level_1", 330,
      {at(1, kHideTutorial), pad_plug(true, 3), at(10, kRig), pad_axis("leftx", 1.0, 12, 30), at(50, kRig),
       // To the ground left of the middle, and tap.
       at(50, kAstronaut), pad_axis("rightx", -1.0, 52, 12), pad_button("a", 70), at(130, kAstronaut),
       // Down and right to the Settings button of the bar (1067, 692), then A.
       pad_axis("rightx", 1.0, 132, 44), pad_axis("righty", 1.0, 132, 26), pad_button("a", 180),
       at(186, active("settings_panel")), pad_button("b", 190), at(196, active("settings_panel")),
       pad_button("start", 200), at(206, active("game_menu")), pad_button("b", 210), at(216, active("game_menu")),
       // Out and in again: the stick still pans.
       pad_plug(false, 220), pad_plug(true, 230), at(240, kRig), pad_axis("leftx", -1.0, 245, 30), at(290, kRig)});
  // The answers of the ten driver commands come last, in frame order.
  ASSERT_GE(a.size(), 11u);
  auto answer = [&](size_t from_end) { return a[a.size() - from_end]; };
  const Json rig0 = answer(10), rig1 = answer(9), man0 = answer(8), man1 = answer(7);
  EXPECT_GT(x_of(rig1), x_of(rig0) + 2) << "the left stick pans right: " << rig0 << " -> " << rig1;
  EXPECT_GT(glm::distance(glm::vec2(x_of(man0), man0["position"][2].get<double>()),
                          glm::vec2(x_of(man1), man1["position"][2].get<double>())),
            1.0)
      << "A on the ground sends the astronaut: " << man0 << " -> " << man1;
  EXPECT_TRUE(answer(6)["value"]["active"].get<bool>()) << "A on Settings opens it: " << answer(6);
  EXPECT_FALSE(answer(5)["value"]["active"].get<bool>()) << "B closes the panel in front: " << answer(5);
  EXPECT_TRUE(answer(4)["value"]["active"].get<bool>()) << "Start opens the game menu: " << answer(4);
  EXPECT_FALSE(answer(3)["value"]["active"].get<bool>()) << answer(3);
  EXPECT_LT(x_of(answer(1)), x_of(answer(2)) - 2) << "plugged in again, it pans: " << answer(2) << " -> " << answer(1);
}

// A key rebound in Settings works at once, is written to settings.json beside
// the volumes, and still works after the game is started again.
TEST_F(PlayTest, AReboundKeyWorksAndItsBindingSurvivesARestart) {
  REQUIRE_DISPLAY();
  Layout level("Level_1");
  const glm::vec2 settings = level.centre("btn_settings");
  const auto first = play("Level_1", 140,
                          {at(1, kHideTutorial), click(settings, 5), click(level.centre("key_pan_left"), 12),
                           key("J", 20), at(24, R"({"op":"get","object":"key_pan_left","component":"Button","field":"text"})"),
                           click(level.centre("settings_close"), 26), at(40, kRig),
                           R"({"op":"window_key","key":"J","frame":42,"hold":30})", at(80, kRig)},
                          nullptr, {1280, 720}, true);
  ASSERT_GE(first.size(), 3u);
  EXPECT_EQ(first[first.size() - 3]["value"], "J / Left") << "the row shows the new key first";
  EXPECT_LT(x_of(first.back()), x_of(first[first.size() - 2]) - 2) << "J pans left at once";

  std::ifstream in(dir_ / "data" / "settings.json");
  const Json saved = Json::parse(in, nullptr, false);
  ASSERT_TRUE(saved.is_object()) << "settings.json is written";
  EXPECT_EQ(saved["keys"]["pan_left"], Json::array({"J", "Left"})) << saved;
  EXPECT_TRUE(saved.contains("music_volume")) << "beside the volumes: " << saved;

  // The next start reads it: J still pans left, A no longer does.
  const auto again = play("Level_1", 120,
                          {at(1, kHideTutorial), at(10, kRig), R"({"op":"window_key","key":"J","frame":12,"hold":30})",
                           at(50, kRig), R"({"op":"window_key","key":"A","frame":52,"hold":30})", at(90, kRig)});
  ASSERT_GE(again.size(), 3u);
  const Json r0 = again[again.size() - 3], r1 = again[again.size() - 2], r2 = again[again.size() - 1];
  EXPECT_LT(x_of(r1), x_of(r0) - 2) << "J after the restart: " << r0 << " -> " << r1;
  EXPECT_NEAR(x_of(r2), x_of(r1), 0.01) << "A was given up for J: " << r1 << " -> " << r2;
}

// Keys let go in the frame they went down, as a fast typist's or a test's: each still counts
// once. Typed, two letters too many rubbed out and the edit ended with Enter, all between two
// frames; the field hands the game what was left.
TEST_F(PlayTest, KeysPressedAndReleasedWithinOneFrameEachCountInTheTextField) {
  REQUIRE_DISPLAY();
  Layout sign_in("Sign_In");
  const std::string instant = R"(","frame":11,"hold":0})";
  const std::string field = R"({"op":"get","object":"nickname_input","component":"InputField","field":"text"})";
  const auto a = play("Sign_In", 32,
                      {click(sign_in.centre("nickname_input"), 5), R"({"op":"window_text","text":"Ore_Testerxy","frame":11})",
                       R"({"op":"window_key","key":"Backspace)" + instant, R"({"op":"window_key","key":"Backspace)" + instant,
                       R"({"op":"window_key","key":"Return)" + instant, at(30, field)});
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a.back()["value"], Json("Ore_Tester")) << a.back();
}

// The widths of the bright runs crossing a row around `x` (a white button).
int bright_run(const Png& p, int x, int y) {
  auto bright = [&](int px) { return glm::all(glm::greaterThan(p.at(px, y), glm::vec3(225))); };
  if (!bright(x)) return 0;
  int lo = x, hi = x;
  while (lo > 0 && bright(lo - 1)) --lo;
  while (hi < p.width - 1 && bright(hi + 1)) ++hi;
  return hi - lo + 1;
}

// With the UI scale at 1.5 in settings.json the bar's buttons are drawn 1.5
// times as large, still on the bar, and a press on the grown part of one
// presses it (the same point is bare ground at scale 1).
TEST_F(PlayTest, AUiScaleOfOneAndAHalfGrowsTheHudAndItsButtonsStillTakePresses) {
  REQUIRE_DISPLAY();
  Layout level("Level_1");
  const glm::vec4 b = level.rect("btn_settings");
  // The button grows about the bottom right corner: this point is inside it
  // only when it is grown.
  const glm::vec2 anchor(1280, 720);
  const glm::vec2 grown_lo = anchor + (glm::vec2(b.x, b.y) - anchor) * 1.5f;
  const glm::vec2 inside(grown_lo.x + 8, grown_lo.y + 8);
  ASSERT_LT(inside.y, b.y) << "the point must lie off the button at scale 1";
  struct Case {
    float scale;
    bool opens;
  };
  int widths[2] = {0, 0};
  int i = 0;
  for (const Case c : {Case{1.0f, false}, Case{1.5f, true}}) {
    SCOPED_TRACE(c.scale);
    std::filesystem::create_directories(dir_ / "data");
    std::ofstream(dir_ / "data" / "settings.json") << Json{{"ui_scale", c.scale}}.dump();
    Png shot;
    const auto a = play("Level_1", 24, {at(1, kHideTutorial), click(inside, 8), at(20, active("settings_panel")),
                                        at(21, R"({"op":"set_active","object":"settings_panel","active":false})")},
                        &shot);
    ASSERT_GE(a.size(), 2u);
    EXPECT_EQ(a[a.size() - 2]["value"]["active"].get<bool>(), c.opens) << a[a.size() - 2];
    // The Ship button's white face (it grows from the bottom left corner), measured across a
    // row a little above its caption.
    const glm::vec4 r = level.rect("btn_ship");
    const glm::vec2 corner(0, 720);
    const glm::vec2 mid = corner + (glm::vec2(r.x + r.z / 2, r.y + r.w / 2) - corner) * c.scale;
    widths[i++] = bright_run(shot, static_cast<int>(mid.x), static_cast<int>(mid.y) - static_cast<int>(8 * c.scale));
  }
  EXPECT_NEAR(widths[0], level.rect("btn_ship").z, 3);
  EXPECT_NEAR(widths[1], widths[0] * 1.5, 4) << widths[0] << " -> " << widths[1];
}

namespace guidance {

std::string text_of(const std::string& id) {
  return R"({"op":"get","object":")" + id + R"(","component":"Label","field":"text"})";
}
std::string set_ledger(const char* field, int value) {
  return std::string(R"({"op":"set","object":"GameController","component":"GameController","field":")") + field +
         R"(","value":)" + std::to_string(value) + "}";
}
std::string view(const std::string& id) { return R"({"op":"view","object":")" + id + R"("})"; }

}  // namespace guidance

// Each quest of the tutorial, opened by real clicks on its pages: its arrows
// are on screen the moment it asks for them, or the pointer at the screen's
// edge shows the way to the one that is not; the next-goal card says the quest.
TEST_F(PlayTest, EveryTutorialQuestsTargetIsInViewWhenItShows) {
  REQUIRE_DISPLAY();
  using namespace guidance;
  for (const std::string scene : {"Level_1", "Level_2"}) {
    SCOPED_TRACE(scene);
    Layout level(scene);
    std::vector<std::string> script;
    int frame = 10;
    for (int page = 0; page < 4; ++page, frame += 5)
      script.push_back(click(level.centre("tutorial_page_" + std::to_string(page) + "_next"), frame));
    // Quest 1 open: what is seen. Then its goal met, the next page, quest 2; and so on.
    const int quest_frames[] = {frame + 2, frame + 22, frame + 42};
    std::vector<std::vector<std::string>> arrows(3);
    for (int q = 0; q < 3; ++q)
      for (const auto& o : level.world().objects())
        if (o->parent() && o->parent()->id == "tutorial_arrow_" + std::to_string(q + 1)) arrows[q].push_back(o->id);
    for (int q = 0; q < 3; ++q) {
      const int f = quest_frames[q];
      for (const auto& a : arrows[q]) script.push_back(at(f, view(a)));
      script.push_back(at(f, active("goal_pointer")));
      script.push_back(at(f, text_of("goal_text")));
      if (q == 0)
        for (const char* k : {"Crystal_S", "Meteorite_S", "Gold_S"}) script.push_back(at(f + 2, set_ledger(k, 3)));
      if (q == 1)
        for (const char* k : {"D_Crystal_S", "D_Meteorite_S", "D_Gold_S"}) script.push_back(at(f + 2, set_ledger(k, 3)));
      if (q < 2) script.push_back(click(level.centre("tutorial_page_" + std::to_string(4 + q) + "_next"), f + 10));
    }
    const auto a = play(scene, quest_frames[2] + 4, script);
    // The scheduled answers, in frame order, come after the immediate ones.
    size_t n = 0;
    for (const auto& q : arrows) n += q.size() + 2;
    n += 6;  // the ledger sets
    ASSERT_GE(a.size(), n);
    size_t i = a.size() - n;
    const char* quest_words[] = {"Dig 3", "Bank", "Buy the Crystal drill"};
    for (int q = 0; q < 3; ++q) {
      SCOPED_TRACE("quest " + std::to_string(q + 1));
      std::vector<Json> seen;
      for (size_t k = 0; k < arrows[q].size(); ++k) seen.push_back(a[i++]);
      const bool pointer_shown = a[i++]["value"]["active"].get<bool>();
      const Json goal = a[i++];
      EXPECT_NE(goal["value"].get<std::string>().find(quest_words[q]), std::string::npos) << goal;
      int on_screen = 0;
      for (const Json& v : seen) {
        const bool in = v["on_screen"].get<bool>() && v["screen"][1].get<double>() > 20 &&
                        v["screen"][1].get<double>() < 660 && v["screen"][0].get<double>() > 20 &&
                        v["screen"][0].get<double>() < 1260;
        on_screen += in;
        if (!in) {
          EXPECT_TRUE(pointer_shown) << "an arrow out of view and no pointer: " << v;
        }
      }
      EXPECT_GE(on_screen, 1) << "the quest's view shows none of its arrows";
      if (q < 2) i += 3;  // the sets
    }
  }
}


// The next-goal card from a fresh save, with real clicks: it says the open
// quest; its bars follow the deposits as they are banked; a tap on it brings
// the camera over the goal, where a tap on the marker opens the panel and Buy
// makes the first purchase; with the tutorial done it names the cheapest
// element that can be bought now.
TEST_F(PlayTest, TheNextGoalCardLeadsToTheFirstPurchase) {
  REQUIRE_DISPLAY();
  using namespace guidance;
  Layout level("Level_1");
  std::vector<std::string> script;
  int f = 10;
  for (int page = 0; page < 4; ++page, f += 5)
    script.push_back(click(level.centre("tutorial_page_" + std::to_string(page) + "_next"), f));
  script.push_back(at(f + 2, text_of("goal_text")));  // quest 1
  // Quests 1 and 2 met: three of each banked.
  for (const char* k : {"D_Crystal_S", "D_Meteorite_S", "D_Gold_S"}) script.push_back(at(f + 4, set_ledger(k, 3)));
  script.push_back(click(level.centre("tutorial_page_4_next"), f + 10));
  script.push_back(click(level.centre("tutorial_page_5_next"), f + 16));
  const int quest3 = f + 22;
  script.push_back(at(quest3, text_of("goal_text")));
  script.push_back(at(quest3, text_of("goal_bar_0_text")));
  // More is banked, as a player banks it: the load is walked into the station. The bars follow.
  script.push_back(at(quest3 + 2, set_ledger("Crystal_S", 12)));
  script.push_back(at(quest3 + 2, set_ledger("Meteorite_S", 6)));
  script.push_back(click(level.centre("btn_to_station"), quest3 + 4));
  const int banked = quest3 + 330;  // the walk, then a unit every 0.1 s
  script.push_back(at(banked, text_of("goal_bar_0_text")));
  script.push_back(at(banked, text_of("goal_bar_1_text")));
  for (const auto& [k, v] : std::vector<std::pair<const char*, int>>{{"D_Meteorite_S", 15}, {"D_Gold_S", 5}})
    script.push_back(at(banked + 2, set_ledger(k, v)));
  // The camera is panned away; a tap on the card brings it back over the drill.
  const int q = banked - 4;
  script.push_back(at(q + 8, R"({"op":"joystick","horizontal":1,"vertical":0})"));
  script.push_back(at(q + 80, R"({"op":"joystick_release"})"));
  script.push_back(at(q + 82, view("shop_40")));
  script.push_back(click(level.centre("goal_card_button"), q + 84));
  script.push_back(at(q + 90, view("shop_40")));
  // Where the camera stands now, the drill's marker is tapped and bought.
  const glm::vec3 drill = level.world().find_id("shop_40")->world_position();
  GameObject* rig = level.world().find_id("camera_rig");
  rig->set_world_position({drill.x, rig->world_position().y, drill.z - 11});
  script.push_back(click(level.screen(drill + glm::vec3(0, 0.3f, 0)), q + 94));
  script.push_back(click(level.centre("panel_40_buy"), q + 102));
  script.push_back(at(q + 110, R"({"op":"store_get","key":"40"})"));
  script.push_back(click(level.centre("tutorial_page_6_next"), q + 112));
  script.push_back(at(q + 120, text_of("goal_text")));
  const auto a = play("Level_1", q + 122, script);
  ASSERT_GE(a.size(), 14u);
  const size_t n = a.size() - 18;  // the scheduled answers, in frame order
  auto value = [&](size_t k) { return a[n + k]["value"]; };
  EXPECT_NE(value(0).get<std::string>().find("Dig 3"), std::string::npos) << a[n];
  EXPECT_EQ(value(4), "Buy the Crystal drill at the yellow arrow") << a[n + 4];
  EXPECT_EQ(value(5), "crystal 3/15") << a[n + 5];
  EXPECT_EQ(value(8), "crystal 15/15") << a[n + 8];
  EXPECT_EQ(value(9), "meteorite 9/15") << a[n + 9];
  EXPECT_FALSE(a[n + 14]["on_screen"].get<bool>()) << "panned away: " << a[n + 14];
  EXPECT_TRUE(a[n + 15]["on_screen"].get<bool>()) << "the card's tap shows the drill: " << a[n + 15];
  EXPECT_EQ(value(16), 777) << "the first purchase: " << a[n + 16];
  EXPECT_EQ(value(17), "Next: Solar battery") << a[n + 17];
}


// One HUD panel at a time: Ship opened over Free rewards leaves only the cargo
// panel. A refused "Load 100" says why over the cargo panel, and the notice
// goes after a while.
TEST_F(PlayTest, OnePanelShowsAtATimeAndARefusalShowsOverIt) {
  REQUIRE_DISPLAY();
  using namespace guidance;
  Layout level("Level_1");
  const std::vector<std::string> script = {
      click(level.centre("btn_rewards"), 10), click(level.centre("btn_ship"), 20),
      at(30, active("rewards_panel")), at(30, active("cargo_panel")),
      click(level.centre("cargo_panel_crystal_load"), 34), at(40, active("cargo_refused")),
      at(40, text_of("cargo_refused_text")), at(200, active("cargo_refused"))};
  Png during;
  const auto a = play("Level_1", 42, script, &during);
  ASSERT_GE(a.size(), 5u);
  const size_t n = a.size() - 4;  // the last run stops at 42: the 200 one never answers
  EXPECT_FALSE(a[n]["value"]["active"].get<bool>()) << "Free rewards still open under Ship: " << a[n];
  EXPECT_TRUE(a[n + 1]["value"]["active"].get<bool>()) << a[n + 1];
  EXPECT_TRUE(a[n + 2]["value"]["active"].get<bool>()) << a[n + 2];
  EXPECT_EQ(a[n + 3]["value"], "The deposit holds less than 100") << a[n + 3];
  // Drawn over the cargo panel: its own colour shows inside its rect, not the panel's.
  const GameObject* refused = level.world().find_id("cargo_refused");
  const glm::vec4 r = refused->get<Image>()->rect;
  const glm::vec3 colour = glm::vec3(glm::vec4(refused->get<Image>()->color)) * 255.f;
  EXPECT_LT(glm::length(during.mean({r.x + 6, r.y + 6}, 1) - colour), 25.f) << "the refusal is under the panel";
  // A while later it has gone.
  const auto later = play("Level_1", 202, script);
  ASSERT_GE(later.size(), 1u);
  EXPECT_FALSE(later.back()["value"]["active"].get<bool>()) << later.back();
}

// "Watch ads" pressed in a level's first second plays an advertisement: one
// loaded while the menu was up is waiting for it.
TEST_F(PlayTest, WatchAdsInALevelsFirstSecondPlaysAnAdvertisement) {
  REQUIRE_DISPLAY();
  using namespace guidance;
  Layout menu("Main Menu"), level("Level_1");
  const std::vector<std::string> script = {
      click(menu.centre("btn_1"), 90),  // the level starts a frame or two later
      click(level.centre("btn_rewards"), 100), click(level.centre("ad_barrel"), 110),
      at(118, R"({"op":"scene"})"), at(118, kAdState)};
  const auto a = play("Main Menu", 120, script);
  ASSERT_GE(a.size(), 2u);
  EXPECT_EQ(a[a.size() - 2]["scene"], "Level_1") << a[a.size() - 2];
  const Json ad = a.back();
  ASSERT_TRUE(ad["ad"].is_object()) << "no advertisement after a press 20 frames into the level: " << ad;
  EXPECT_EQ(ad["ad"]["format"], "rewarded") << ad;
}


// Locked things say why: a locked marker, tapped, names the machine to buy
// first; behind a closed gate the banner keeps its words and the next gate's
// points show under it, as they do over the gate itself.
TEST_F(PlayTest, ALockedMarkerNamesItsPredecessorAndAGateShowsItsPoints) {
  REQUIRE_DISPLAY();
  using namespace guidance;
  Layout level("Level_1");
  std::vector<std::string> script = {R"({"op":"set_active","object":"tutorial","active":false})"};
  for (const char* k : {"40", "41", "42", "43"}) script.push_back(store_set(k, 777));
  // The oil pump (41) is bought, so the power station (42) ... all up to the heavy machinery (44),
  // which waits for the first gate; the next in the helpers' chain (61) waits for the solar battery (60).
  script.push_back(click(level.screen(level.world().find_id("shop_61")->world_position() + glm::vec3(0, 0.3f, 0)), 20));
  script.push_back(at(30, active("locked_61")));
  script.push_back(at(30, text_of("locked_61_text")));
  script.push_back(click(level.centre("locked_61_close"), 34));
  script.push_back(at(150, text_of("gate_1_sign")));
  script.push_back(at(150, R"({"op":"press","object":"btn_cam_2"})"));
  script.push_back(at(152, R"({"op":"tap","object":"shop_44"})"));
  script.push_back(at(158, text_of("banner_text")));
  script.push_back(at(158, active("banner_gate_info_text")));
  script.push_back(at(158, text_of("banner_gate_info_text")));
  const auto a = play("Level_1", 160, script);
  ASSERT_GE(a.size(), 8u);
  const size_t n = a.size() - 8;
  EXPECT_TRUE(a[n]["value"]["active"].get<bool>()) << a[n];
  EXPECT_EQ(a[n + 1]["value"], "Buy the Solar battery first: it opens this one.") << a[n + 1];
  // The drill of meteorite (43) gave the first gate its point two seconds after it stood.
  EXPECT_EQ(a[n + 2]["value"], "1/3 points") << a[n + 2];
  EXPECT_TRUE(a[n + 4].value("ok", false)) << a[n + 4];
  EXPECT_EQ(a[n + 5]["value"], "You can't do that yet, the gates are closed!") << a[n + 5];
  EXPECT_TRUE(a[n + 6]["value"]["active"].get<bool>()) << a[n + 6];
  EXPECT_EQ(a[n + 7]["value"], "Next gate 1/3 points, buy machines to bring points") << a[n + 7];
}


// The level end pays off: after the launch the end scene sums up the run, and
// with the second base open "Next base" beside "Main menu" loads it.
TEST_F(PlayTest, TheLaunchEndsInASummaryAndNextBaseLoadsTheSecondLevel) {
  REQUIRE_DISPLAY();
  using namespace guidance;
  Layout level("Level_1"), end("Level_Error");
  std::vector<std::string> script = {store_set("58", 777)};
  for (const char* k : {"Barrel_S_inShip0", "Crystal_S_inShip0", "Meteorit_S_inShip0", "Gold_S_inShip0"})
    script.push_back(store_set(k, 400));
  script.push_back(store_set("Energy_inShip0", 100));
  script.push_back(store_set("Energy0", 100));
  // The launch sequence runs eight seconds after the press before the end scene.
  const int ended = 50 + 8 * 60 + 12;
  for (const std::string& l :
       {click(level.centre("btn_ship"), 20), click(level.centre("cargo_panel_energy_load"), 30),
        click(level.centre("completion_panel_launch"), 50), at(ended, R"({"op":"scene"})"),
        at(ended, text_of("summary_4")), at(ended, text_of("summary_1")), at(ended, active("next_base")),
        click(end.centre("next_base"), ended + 4), at(ended + 12, R"({"op":"scene"})")})
    script.push_back(l);
  Png summary;
  const auto a = play("Level_1", ended + 14, script, &summary);
  ASSERT_GE(a.size(), 5u);
  const size_t n = a.size() - 5;
  EXPECT_EQ(a[n]["scene"], "Level_Error") << a[n];
  EXPECT_EQ(a[n + 1]["value"], "100") << "one energy press shipped in this run: " << a[n + 1];
  EXPECT_EQ(a[n + 2]["value"], "0") << a[n + 2];
  EXPECT_TRUE(a[n + 3]["value"]["active"].get<bool>()) << a[n + 3];
  EXPECT_EQ(a[n + 4]["scene"], "Level_2") << a[n + 4];
}

// The menu says what opens the second base under its "Not Available", and a
// deleted save is confirmed with a short line over the fresh menu.
TEST_F(PlayTest, TheMenuSaysWhatOpensTheSecondBaseAndConfirmsADelete) {
  REQUIRE_DISPLAY();
  using namespace guidance;
  Layout menu("Main Menu");
  Png before, after;
  const auto a = play("Main Menu", 12, {at(10, text_of("text_2")), at(10, active("text_2_why"))}, &before);
  ASSERT_GE(a.size(), 2u);
  EXPECT_EQ(a[a.size() - 2]["value"], "Not Available");
  EXPECT_TRUE(a.back()["value"]["active"].get<bool>()) << a.back();
  const auto b = play("Main Menu", 40, {store_set("58", 777), click(menu.centre("delete_all"), 10),
                                        click(menu.centre("delete_confirm_delete"), 20),
                                        at(38, R"({"op":"store_get","key":"58"})")}, &after);
  ASSERT_GE(b.size(), 1u);
  EXPECT_EQ(b.back()["value"], 0) << b.back();
  // The line over the top of the menu that the first picture does not have.
  EXPECT_GT(test::diff(after, before, {300, 0, 980, 60}).count, 100);
}


// The production overview: what the machines standing bring in, which of them
// wait and why, and when the ship would be full at that rate.
TEST_F(PlayTest, TheProductionOverviewSaysWhatComesInAndWhatStandsIdle) {
  REQUIRE_DISPLAY();
  using namespace guidance;
  Layout level("Level_1");
  // The crystal drill and the oil pump stand; no oil is banked, so the drill waits.
  const std::vector<std::string> script = {
      R"({"op":"set_active","object":"tutorial","active":false})", store_set("40", 777), store_set("41", 777),
      click(level.centre("btn_production"), 10), at(20, active("production_panel")),
      at(20, text_of("production_panel_barrel_rate")), at(20, text_of("production_panel_crystal_rate")),
      at(20, text_of("production_panel_crystal_idle")), at(20, text_of("production_panel_ship"))};
  const auto a = play("Level_1", 22, script);
  ASSERT_GE(a.size(), 5u);
  const size_t n = a.size() - 5;
  EXPECT_TRUE(a[n]["value"]["active"].get<bool>()) << a[n];
  EXPECT_EQ(a[n + 1]["value"], "+60 / min") << "the pump's 8 barrels every 8 seconds: " << a[n + 1];
  EXPECT_EQ(a[n + 2]["value"], "+0 / min") << a[n + 2];
  EXPECT_EQ(a[n + 3]["value"], "1 idle: no oil") << a[n + 3];
  EXPECT_EQ(a[n + 4]["value"], "At this rate the ship never fills: buy machines") << a[n + 4];
}

}  // namespace
}  // namespace ob
