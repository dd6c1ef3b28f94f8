// What a player sees: the game is started in a real window under Xvfb, and
// its screenshots are checked where the scene, loaded headless here through
// the engine, says things must be.
#include "app/draw_items.hpp"
#include "app/renderer.hpp"
#include "app/ui_draw.hpp"
#include "game_run.hpp"
#include "platform/camera.hpp"
#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"
#include "platform/ui.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <algorithm>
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

// A small scene with one thing of each shape in its own colour, a tower that
// casts a shadow, a hidden object and two labels. The camera looks at the
// tower from the +x side, so its shadow falls towards the camera.
constexpr const char* kColourScene = R"scene({
  "scene": "colours",
  "materials": {"Ground": [0.5, 0.5, 0.5], "Red": [0.9, 0.1, 0.1], "Green": [0.1, 0.8, 0.2],
                "Blue": [0.15, 0.3, 0.95], "Yellow": [0.95, 0.85, 0.1], "Tower": [0.7, 0.7, 0.75],
                "Black": [0.05, 0.05, 0.05]},
  "objects": [
    {"id": "cam", "position": [12, 12, 0], "rotation": [45, -90, 0], "components": [{"type": "Camera"}]},
    {"id": "ground", "position": [0, -0.5, 0], "visual": {"shape": "box", "size": [30, 1, 30], "material": "Ground"}},
    {"id": "tower", "position": [0, 2, 0], "visual": {"shape": "box", "size": [2, 4, 2], "material": "Tower"}},
    {"id": "red_box", "position": [0, 0.5, -5], "visual": {"shape": "box", "size": [1, 1, 1], "material": "Red"}},
    {"id": "green_ball", "position": [0, 0.6, 5], "visual": {"shape": "sphere", "size": [1.2, 1.2, 1.2], "material": "Green"}},
    {"id": "blue_can", "position": [-4, 0, -3], "visual": {"shape": "cylinder", "size": [1.2, 1.5, 1.2], "material": "Blue"}},
    {"id": "pink_capsule", "position": [-4, 0, 3], "visual": {"shape": "capsule", "size": [1, 2, 1], "color": [0.9, 0.2, 0.8, 1]}},
    {"id": "yellow_pad", "position": [5, 0.02, -4], "visual": {"shape": "plane", "size": [2, 1, 2], "material": "Yellow"}},
    {"id": "ghost", "active": false, "position": [5, 0.5, 4], "visual": {"shape": "box", "size": [1, 1, 1], "color": [1, 1, 1, 1]}},
    {"id": "screen_label", "components": [{"type": "Label", "fields": {"text": "Hello there", "rect": [40, 40, 400, 50], "font_size": 36}}]},
    {"id": "tower_label", "position": [0, 5, 0], "components": [{"type": "Label", "fields": {
        "text": "Tower", "rect": [0, 0, 200, 40], "font_size": 28, "world_space": true, "color": [1, 1, 0.3, 1]}}]},
    {"id": "locked", "components": [{"type": "Button", "fields": {"text": "Locked", "interactable": false,
        "color": [0.2, 0.8, 0.3, 1], "rect": [40, 640, 160, 44], "on_click": ["#ghost.SetActive(true)"]}}]},
    {"id": "open", "components": [{"type": "Button", "fields": {"text": "Open",
        "color": [0.2, 0.8, 0.3, 1], "rect": [220, 640, 160, 44], "on_click": ["#ghost.SetActive(true)"]}}]}
  ]})scene";

// The same scene loaded headless: where things land on a 1280 x 720 screen.
class ShotProjection {
  static EngineConfig config_for(const std::filesystem::path& scenes) {
    EngineConfig c;
    c.scenes_dir = scenes;
    return c;
  }

 public:
  explicit ShotProjection(const std::filesystem::path& scenes, const std::string& scene)
      : engine_(config_for(scenes), store_) {
    engine_.set_viewport({1280, 720});
    std::string error;
    loaded_ = engine_.load_scene(scene, &error);
    EXPECT_TRUE(loaded_) << error;
  }
  World& world() { return *engine_.world(); }
  glm::vec2 screen(glm::vec3 p) {
    const glm::vec3 s = main_camera(world())->world_to_screen(p);
    EXPECT_GT(s.z, 0) << "behind the camera";
    EXPECT_TRUE(s.x >= 0 && s.x < 1280 && s.y >= 0 && s.y < 720) << "off screen: " << s.x << ", " << s.y;
    return {s.x, s.y};
  }
  glm::vec2 object(const std::string& id) { return screen(visual_center(*world().find_id(id))); }
  glm::vec3 colour(const std::string& id) {
    const GameObject& o = *world().find_id(id);
    return glm::vec3(visual_color(world(), *o.visual));
  }

 private:
  MemoryStore store_;
  Engine engine_;
  bool loaded_ = false;
};

// The last answer line the game printed.
Json last_answer(const std::string& out) {
  std::istringstream lines(out);
  std::string line, last;
  while (std::getline(lines, line))
    if (!line.empty()) last = line;
  const Json j = Json::parse(last, nullptr, false);
  return j.is_discarded() ? Json::object() : j;
}

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scenes_ = dir_ / "scenes";
    dir_.write("scenes/colours.json", kColourScene);
  }
  // Runs the game on a scene for `frames` frames with driver lines, and reads the picture.
  Png shoot(const std::string& scene, int frames, const std::vector<std::string>& script = {},
            bool own_scenes = true, GameRun* run = nullptr) {
    std::string lines;
    // The pointer waits in a corner, out of the way of what is looked at.
    lines += R"({"op":"window_pointer","x":1275,"y":5,"frame":1})" "\n";
    for (const auto& l : script) lines += l + "\n";
    const auto script_file = dir_.write("script" + std::to_string(shots_) + ".jsonl", lines);
    const auto png = dir_ / ("shot" + std::to_string(shots_++) + ".png");
    std::vector<std::string> args;
    if (own_scenes) args = {"--scenes", scenes_.string()};
    for (const std::string& a : std::vector<std::string>{"play", "--scene", scene, "--frames", std::to_string(frames),
                                                         "--screenshot", png.string(), "--drive", script_file.string()})
      args.push_back(a);
    GameRun r = test::run_game(dir_, args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (run) *run = r;
    auto pic = test::read_png(png);
    EXPECT_TRUE(pic) << "no screenshot: " << r.err;
    if (!pic) return Png{};
    EXPECT_EQ(pic->width, 1280);
    EXPECT_EQ(pic->height, 720);
    return *pic;
  }

  TempDir dir_;
  std::filesystem::path scenes_;
  int shots_ = 0;
};

TEST_F(ScreenshotTest, ShapesShowInTheirColoursWhereTheCameraProjectsThem) {
  REQUIRE_DISPLAY();
  const Png pic = shoot("colours", 3);
  ASSERT_GT(pic.width, 0);
  ShotProjection view(scenes_, "colours");
  for (const std::string id : {"red_box", "green_ball", "blue_can", "pink_capsule", "yellow_pad", "tower"}) {
    std::string why;
    const glm::vec2 p = view.object(id);
    EXPECT_TRUE(test::looks_like(pic.mean(p), view.colour(id), &why)) << id << " at " << p.x << ", " << p.y << ": " << why;
  }
  // The hidden object is not drawn: the ground shows where it would be,
  // just as it does a little further on.
  const glm::vec3 ghost = view.world().find_id("ghost")->world_position();
  EXPECT_LT(glm::length(pic.mean(view.screen(ghost)) - pic.mean(view.screen({ghost.x, 0, ghost.z + 2.5f}))), 12.f);
  // Nothing but the background beyond the ground's edge.
  EXPECT_LT(glm::length(pic.mean(view.screen({-25, 0, 0}))), 40.f);
}

TEST_F(ScreenshotTest, MaterialSwapsShowInTheNextFrame) {
  REQUIRE_DISPLAY();
  // The driver has no visual editing; a scene where the red box is black
  // stands for the swap the game makes (the view reads materials every frame).
  std::string swapped = kColourScene;
  swapped.replace(swapped.find(R"("material": "Red")"), 17, R"("material": "Black")");
  dir_.write("scenes/colours_swapped.json", swapped);
  const Png pic = shoot("colours_swapped", 1);
  ShotProjection view(scenes_, "colours_swapped");
  std::string why;
  EXPECT_TRUE(test::looks_like(pic.mean(view.object("red_box")), {0.05f, 0.05f, 0.05f}, &why)) << why;
}

TEST_F(ScreenshotTest, TheSunCastsShadowsOnTheGround) {
  REQUIRE_DISPLAY();
  const Png pic = shoot("colours", 3);
  ShotProjection view(scenes_, "colours");
  // Where the sun's ray past the tower's top meets the ground, versus a
  // ground point no part of the tower can shade.
  const glm::vec3 sun = sun_direction();
  const glm::vec3 top(0, 4, 0);
  const glm::vec3 shaded = top + sun * (top.y / -sun.y);
  const glm::vec3 lit(shaded.x, 0, -shaded.z - 1.5f);
  const glm::vec3 dark = pic.mean(view.screen(shaded)), bright = pic.mean(view.screen(lit));
  std::string why;
  EXPECT_TRUE(test::looks_like(bright, view.colour("ground"), &why)) << why;
  EXPECT_LT(glm::length(dark), 0.7f * glm::length(bright));
  EXPECT_GT(glm::length(dark), 0.2f * glm::length(bright)) << "shadows keep the ambient light";
}


TEST_F(ScreenshotTest, LabelsDrawTheirTextInsideTheirRects) {
  REQUIRE_DISPLAY();
  const Png with = shoot("colours", 3);
  const Png without = shoot("colours", 3, {
      R"({"op":"set","object":"screen_label","component":"Label","field":"text","value":""})",
      R"({"op":"set","object":"tower_label","component":"Label","field":"text","value":""})"});
  ASSERT_GT(without.width, 0);
  ShotProjection view(scenes_, "colours");

  const Diff screen_text = diff(with, without, {40, 40, 440, 90});
  EXPECT_GT(screen_text.count, 150);
  EXPECT_LT(screen_text.hi.x, 440);

  // The world label is centred on its object's projected position.
  const glm::vec2 anchor = view.screen(view.world().find_id("tower_label")->world_position());
  const glm::ivec4 around(anchor.x - 150, anchor.y - 40, anchor.x + 150, anchor.y + 40);
  const Diff world_text = diff(with, without, around);
  EXPECT_GT(world_text.count, 80);
  const glm::vec2 centre = glm::vec2(world_text.lo + world_text.hi) * 0.5f;
  EXPECT_NEAR(centre.x, anchor.x, 8);
  EXPECT_NEAR(centre.y, anchor.y, 8);

  // And nothing else changed.
  const int everywhere = diff(with, without, {0, 0, 1280, 720}).count;
  EXPECT_EQ(everywhere, screen_text.count + world_text.count);
}

TEST_F(ScreenshotTest, OnlyInteractableButtonsTakePressesAndLockedOnesLookGreyed) {
  REQUIRE_DISPLAY();
  struct Case {
    const char* button;
    glm::vec2 at;
    bool shows_ghost;
  };
  const std::vector<Case> cases = {{"locked", {120, 662}, false}, {"open", {300, 662}, true}};
  ShotProjection view(scenes_, "colours");
  std::vector<Png> pics;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    std::ostringstream click;
    click << R"({"op":"window_click","x":)" << c.at.x << R"(,"y":)" << c.at.y << R"(,"frame":2})";
    GameRun run;
    pics.push_back(shoot("colours", 12, {click.str(), R"({"op":"window_pointer","x":1275,"y":5,"frame":6})",
                                         R"({"op":"at_frame","frame":10,"command":{"op":"get","object":"ghost"}})"},
                         true, &run));
    EXPECT_EQ(last_answer(run.out)["value"]["active"], c.shows_ghost) << run.out;
  }
  // The ground where the hidden box stands, and the box once shown.
  const glm::vec2 ghost = view.object("ghost");
  std::string why;
  EXPECT_TRUE(test::looks_like(pics[0].mean(ghost), view.colour("ground"), &why)) << why;
  EXPECT_GT(glm::length(pics[1].mean(ghost) - pics[0].mean(ghost)), 30.f);
  // Same colour, but the locked one is drawn greyed: less colourful, dimmer.
  auto spread = [](glm::vec3 p) { return std::max({p.x, p.y, p.z}) - std::min({p.x, p.y, p.z}); };
  const glm::vec3 locked = pics[0].mean({46, 662}, 1), open = pics[0].mean({226, 662}, 1);
  EXPECT_LT(glm::length(open - glm::vec3(0.2f, 0.8f, 0.3f) * 255.f), 8.f);
  EXPECT_LT(spread(locked), 0.6f * spread(open));
}

// F3 the frame-time overlay in the top right corner, F1 the controls in the middle.
TEST_F(ScreenshotTest, FunctionKeysShowTheirPanelsWhereTheyBelong) {
  REQUIRE_DISPLAY();
  const Png without = shoot("colours", 8);
  ASSERT_GT(without.width, 0);
  struct Case {
    const char* key;
    glm::ivec4 area;
  };
  const Case cases[] = {{"F3", {760, 0, 1280, 100}}, {"F1", {300, 160, 980, 560}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string press = std::string(R"({"op":"window_key","key":")") + c.key + R"(","frame":)";
    const Png with = shoot("colours", 8, {press + "1}"});
    const int inside = diff(with, without, c.area).count;
    EXPECT_GT(inside, 300);
    EXPECT_EQ(diff(with, without, {0, 0, 1280, 720}).count, inside);
    // Pressed again, it goes away.
    const Png twice = shoot("colours", 8, {press + "1}", press + "4}"});
    EXPECT_EQ(diff(twice, without, {0, 0, 1280, 720}).count, 0);
  }
}

// A script's picture of an earlier frame is the picture a run that ends there
// writes, and the run goes on to its own last frame.
TEST_F(ScreenshotTest, APictureOfAnEarlierFrameIsThatFramesPicture) {
  REQUIRE_DISPLAY();
  const auto early = dir_ / "early.png";
  const Png last = shoot("colours", 8, {R"({"op":"window_key","key":"F1","frame":2})",
                                        R"({"op":"window_screenshot","frame":2,"file":)" + Json(early.string()).dump() + "}"});
  const Png third = shoot("colours", 3);
  const auto mid = test::read_png(early);
  ASSERT_TRUE(mid) << early;
  ASSERT_GT(third.width, 0);
  EXPECT_EQ(diff(*mid, third, {0, 0, 1280, 720}).count, 0) << "the picture is not that of the third frame";
  // The controls, opened on the next frame, are in the last picture only.
  EXPECT_GT(diff(last, *mid, {300, 160, 980, 560}).count, 300);
}

// The demo's help button opens a panel; its slider, name field and close
// button work through pushed mouse and keyboard events.
TEST_F(ScreenshotTest, HelpButtonOpensAWorkingPanel) {
  REQUIRE_DISPLAY();
  ShotProjection view(OREBASE_SOURCE_SCENES, "demo");
  auto rect_of = [&](const std::string& id) -> glm::vec4 {
    GameObject* o = view.world().find_id(id);
    if (auto* b = o->get<Button>()) return b->rect;
    if (auto* s = o->get<Slider>()) return s->rect;
    if (auto* f = o->get<InputField>()) return f->rect;
    return o->get<Image>()->rect;
  };
  auto centre = [](glm::vec4 r) { return glm::vec2(r.x + r.z / 2, r.y + r.w / 2); };
  auto click = [](glm::vec2 p, int frame) {
    std::ostringstream s;
    s << R"({"op":"window_click","x":)" << p.x << R"(,"y":)" << p.y << R"(,"frame":)" << frame << "}";
    return s.str();
  };
  const glm::vec4 slider = rect_of("help_speed");
  const std::vector<std::string> script = {
      click(centre(rect_of("btn_help")), 2),
      click({slider.x + slider.z * 0.75f, slider.y + slider.w / 2}, 8),
      click(centre(rect_of("help_name")), 14),
      R"({"op":"window_text","text":"Ada","frame":18})",
      R"({"op":"window_key","key":"Return","frame":20})",
      R"({"op":"at_frame","frame":26,"command":{"op":"get","object":"help_name","component":"InputField","field":"text"}})",
      R"({"op":"at_frame","frame":26,"command":{"op":"get","object":"help_saved"}})",
      R"({"op":"at_frame","frame":26,"command":{"op":"get","object":"help_speed","component":"Slider","field":"value"}})",
  };
  GameRun run;
  const Png open = shoot("demo", 28, script, false, &run);
  const Png closed = shoot("demo", 28, {}, false);
  ASSERT_GT(closed.width, 0);

  // The panel's colour (blended over the scene) shows inside its rect only after the press.
  const glm::vec4 panel = rect_of("help_panel");
  const Image& image = *view.world().find_id("help_panel")->get<Image>();
  const glm::vec4 c = glm::vec4(image.color) * sprite_tint(image.sprite);
  const glm::vec2 spot(panel.x + 12, panel.y + panel.w - 12);
  const glm::vec3 behind = closed.mean(spot, 1);
  const glm::vec3 expected = glm::vec3(c) * 255.f * c.w + behind * (1 - c.w);
  EXPECT_LT(glm::length(open.mean(spot, 1) - expected), 6.f);
  EXPECT_GT(glm::length(behind - expected), 30.f);

  // One answer per script line (and the pointer line), then the three scheduled gets.
  std::vector<Json> answers;
  std::istringstream lines(run.out);
  for (std::string l; std::getline(lines, l);) answers.push_back(Json::parse(l, nullptr, false));
  ASSERT_EQ(answers.size(), script.size() + 1 + 3) << run.out;
  const Json& text = answers[answers.size() - 3];
  const Json& saved = answers[answers.size() - 2];
  const Json& speed = answers[answers.size() - 1];
  EXPECT_EQ(text["value"], "Ada") << run.out;
  EXPECT_EQ(saved["value"]["active"], true) << "the field's end-of-edit binding ran";
  EXPECT_NEAR(speed["value"].get<double>(), 0.1 + 0.75 * 0.9, 0.08);
}

// A real click on the ground, through SDL, walks the astronaut there.
TEST_F(ScreenshotTest, TapOnTheGroundWalksTheAstronautThere) {
  REQUIRE_DISPLAY();
  ShotProjection view(OREBASE_SOURCE_SCENES, "demo");
  const glm::vec3 target(-4, 0, 2);
  const glm::vec2 p = view.screen(target);
  std::ostringstream click;
  click << R"({"op":"window_click","x":)" << p.x << R"(,"y":)" << p.y << R"(,"frame":2})";
  GameRun run;
  shoot("demo", 400, {click.str(), R"({"op":"at_frame","frame":398,"command":{"op":"get","object":"astronaut"}})"},
        false, &run);
  const Json answer = last_answer(run.out);
  ASSERT_TRUE(answer.value("ok", false)) << run.out;
  const Json pos = answer["value"]["position"];
  EXPECT_NEAR(pos[0].get<double>(), target.x, 0.6);
  EXPECT_NEAR(pos[2].get<double>(), target.z, 0.6);
}

// A first scene that is missing or broken stops the game with the reason; no
// other scene stands in for it, and no picture is written.
TEST_F(ScreenshotTest, FirstSceneThatCannotLoadStopsTheGameWithTheReason) {
  REQUIRE_DISPLAY();
  dir_.write("scenes/broken.json", R"({"objects": [{"id": "a", "visual": {"shape": "cone"}}]})");
  dir_.write("scenes/demo.json", kColourScene);
  struct Case {
    const char* scene;
    bool own_scenes;
    int exit_code;
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {"No_Such_Scene", false, 2, {"there is no scene \"No_Such_Scene\"", "\"Level_1\""}},
      {"broken", true, 1, {"broken.json", "visual shape"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    const auto png = dir_ / (std::string(c.scene) + ".png");
    std::vector<std::string> args;
    if (c.own_scenes) args = {"--scenes", scenes_.string()};
    for (const char* a : {"play", "--scene", c.scene, "--frames", "1", "--screenshot"}) args.push_back(a);
    args.push_back(png.string());
    const GameRun r = test::run_game(dir_, args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    for (const auto& s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n" << r.err;
    EXPECT_EQ(r.err.find("demo scene"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(png));
  }
}

TEST_F(ScreenshotTest, SoundsReachTheAudioDevice) {
  REQUIRE_DISPLAY();
  struct Case {
    const char* name;
    std::vector<std::string> script;
    float music_volume;  // in the player's settings file; negative: no file
    float min_peak, max_peak;
  };
  // With the music turned down in the settings, only what is played is heard.
  const std::vector<Case> cases = {
      {"played", {R"({"op":"call","object":"audio_transfer","component":"AudioSource","operation":"Play"})"}, 0, 0.1f, 1},
      {"silent", {}, 0, 0, 0},
      {"music only", {}, -1, 1e-4f, 0.9f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto raw = dir_ / (std::string(c.name) + ".raw");
    const auto script = dir_.write(std::string(c.name) + ".jsonl", c.script.empty() ? "\n" : c.script[0] + "\n");
    if (c.music_volume >= 0)
      dir_.write("data/settings.json", "{\"music_volume\": " + std::to_string(c.music_volume) + "}");
    else
      std::filesystem::remove(dir_ / "data/settings.json");
    // SDL's disk driver writes what the device plays: 32-bit float stereo.
    const GameRun r = test::run_game(dir_, {"play", "--scene", "demo", "--frames", "40", "--drive", script.string()},
                                     {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> samples;
    for (float s; in.read(reinterpret_cast<char*>(&s), sizeof s);) samples.push_back(s);
    ASSERT_GT(samples.size(), 1000u) << "the device played nothing at all";
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::abs(s));
    EXPECT_GE(peak, c.min_peak);
    EXPECT_LE(peak, c.max_peak);
  }
}

TEST_F(ScreenshotTest, BenchmarkPrintsFrameTimesAndTheFrameLogHasEveryFrame) {
  REQUIRE_DISPLAY();
  const auto log = dir_ / "frames.csv";
  const GameRun r =
      test::run_game(dir_, {"play", "--scene", "demo", "--frames", "30", "--benchmark", "--frame-log", log.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  double p50 = -1, p99 = -1, logic = -1;
  size_t frames = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "benchmark: frame p50 %lf ms p99 %lf ms logic %lf%% (%zu frames)", &p50, &p99,
                        &logic, &frames), 4) << r.out;
  EXPECT_EQ(frames, 25u);  // the first frames warm up and are not counted
  EXPECT_GT(p50, 0);
  EXPECT_LE(p50, p99);
  EXPECT_GE(logic, 0);
  EXPECT_LE(logic, 100);

  // Every frame, warm-up included, in order; its phases fit in it.
  std::ifstream in(log);
  std::string line;
  ASSERT_TRUE(std::getline(in, line)) << "no frame log";
  std::vector<std::string> names;
  for (std::stringstream ss(line); std::getline(ss, line, ',');) names.push_back(line);
  auto column = [&](const char* name) {
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  ASSERT_LT(column("still_whole"), names.size());
  int rows = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    for (std::stringstream ss(line); std::getline(ss, line, ',');) cells.push_back(line);
    if (cells.size() == names.size() - 1) cells.emplace_back();  // an empty last cell
    ASSERT_EQ(cells.size(), names.size()) << line;
    EXPECT_EQ(std::stoi(cells[column("frame")]), rows);
    double phases = 0;
    for (const char* phase : {"input_ms", "logic_ms", "render_ms", "ui_build_ms", "ui_draw_ms", "swap_ms"})
      phases += std::stod(cells[column(phase)]);
    EXPECT_LE(phases, std::stod(cells[column("frame_ms")]) + 0.01) << "frame " << rows;
    if (rows == 0) {
      EXPECT_EQ(cells[column("still_whole")], "new") << "the first frame draws the still shadows";
    }
    ++rows;
  }
  EXPECT_EQ(rows, 30);

  const GameRun bad = test::run_game(dir_, {"play", "--scene", "demo", "--frames", "3", "--frame-log",
                                            (dir_ / "no such folder" / "f.csv").string()});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("cannot write the frame log"), std::string::npos) << bad.err;
}

TEST(AppStartTest, ClearErrorsWhenThereIsNoWindowOrNoOpenGL33) {
  TempDir dir;
  struct Case {
    std::vector<std::string> env;
    bool display;
    const char* message;
  };
  std::vector<Case> cases = {
      {{"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11"}, false, "cannot open a window"},
  };
  if (test::have_xvfb()) cases.push_back({{"MESA_GL_VERSION_OVERRIDE=3.0"}, true, "OpenGL 3.3 core is not available"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const GameRun r = test::run_game(dir, {"play", "--scene", "demo", "--frames", "1", "--screenshot",
                                           (dir / "x.png").string()}, c.env, c.display);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(std::string("orebase: ") + c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
  }
}

}  // namespace
}  // namespace ob
