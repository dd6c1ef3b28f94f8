// How the models read on screen: the astronaut, the thief and the raider
// tell apart by their outline alone, and the machines of a base in full
// production visibly work, while a stopped power station stands still.
#include "app/draw_items.hpp"
#include "game_run.hpp"
#include "platform/camera.hpp"
#include "platform/engine_setup.hpp"
#include "platform/model.hpp"
#include "platform/stores.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace ob {
namespace {

namespace fs = std::filesystem;

#define REQUIRE_DISPLAY() \
  if (!test::have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed"

const fs::path kSourceScenes = OREBASE_SOURCE_SCENES;

test::Png shoot(const test::TempDir& dir, const std::vector<std::string>& args, const std::string& png) {
  std::vector<std::string> all = args;
  all.insert(all.end(), {"--screenshot", (dir / png).string()});
  const auto r = test::run_game(dir, all);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  fs::remove_all(dir / "data");
  auto pic = test::read_png(dir / png);
  EXPECT_TRUE(pic) << r.err;
  return pic ? *pic : test::Png{};
}

// ---- silhouettes ----------------------------------------------------------

// The pixels a figure covers against the plain background.
using Mask = std::vector<bool>;

Mask mask_of(const test::Png& p) {
  Mask m(static_cast<size_t>(p.width * p.height), false);
  const glm::vec3 background = p.at(2, 2);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const glm::vec3 d = glm::abs(p.at(x, y) - background);
      m[static_cast<size_t>(y * p.width + x)] = d.x + d.y + d.z > 30;
    }
  return m;
}

size_t area(const Mask& m) { return static_cast<size_t>(std::count(m.begin(), m.end(), true)); }

double iou(const Mask& a, const Mask& b) {
  size_t both = 0, either = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either ? static_cast<double>(both) / static_cast<double>(either) : 1.0;
}

// One figure standing alone at the origin, seen at the pitch of the game's
// camera (55 degrees down) from nearer by, against a black sky.
std::string lone_figure_scene(const std::string& model, int yaw) {
  std::ostringstream s;
  s << R"({"scene": "figure", "objects": [)"
    << R"({"id": "cam", "position": [0, 5.2, -3.6], "rotation": [55, 0, 0], "components": [{"type": "Camera",)"
    << R"( "fields": {"field_of_view": 60, "background": [0, 0, 0, 1]}}]},)"
    << R"({"id": "figure", "rotation": [0, )" << yaw << R"(, 0], "visual": {"shape": "capsule", "model": ")" << model
    << R"("}}]})";
  return s.str();
}

TEST(ModelLookTest, AstronautThiefAndRaiderHaveOutlinesOfTheirOwn) {
  REQUIRE_DISPLAY();
  test::TempDir dir;
  // The models beside the scenes, where the game looks for them.
  fs::create_directories(dir / "assets");
  fs::create_directory_symlink(fs::absolute(kSourceScenes.parent_path() / "assets" / "models"), dir / "assets" / "models");
  const char* figures[] = {"astronaut", "thief", "raider"};
  // Walking away from the camera, as most walks are seen, and crossing the view.
  for (int yaw : {0, 90}) {
    std::vector<Mask> masks;
    for (const char* f : figures) {
      const std::string name = std::string(f) + "_" + std::to_string(yaw);
      dir.write("scenes/" + name + ".json", lone_figure_scene(f, yaw));
      const test::Png shot = shoot(dir, {"--scenes", (dir / "scenes").string(), "play", "--scene", name, "--frames", "3"},
                                   name + ".png");
      masks.push_back(mask_of(shot));
      EXPECT_GT(area(masks.back()), 2000u) << f << " at yaw " << yaw << " hardly shows";
    }
    for (size_t i = 0; i < masks.size(); ++i)
      for (size_t j = i + 1; j < masks.size(); ++j) {
        const double overlap = iou(masks[i], masks[j]);
        EXPECT_LE(overlap, 0.8) << figures[i] << " and " << figures[j] << " at yaw " << yaw
                                << " have nearly one outline (intersection over union " << overlap << ")";
      }
  }
}

// ---- machines at work -------------------------------------------------------

// Level_1 as loaded headless, its camera rig placed where a test's view puts it.
class Projection {
  static EngineConfig config() {
    EngineConfig c;
    c.scenes_dir = kSourceScenes;
    return c;
  }

 public:
  explicit Projection(glm::vec3 rig) : engine_(config(), store_) {
    engine_.set_viewport({1280, 720});
    std::string error;
    EXPECT_TRUE(engine_.load_scene("Level_1", &error)) << error;
    if (GameObject* r = engine_.world()->find_id("camera_rig")) r->set_world_position(rig);
  }
  // The screen box around an object's model, corners of its bounds projected.
  glm::ivec4 box(const std::string& id) {
    GameObject* o = engine_.world()->find_id(id);
    EXPECT_TRUE(o && o->visual && o->visual->model_data) << id;
    if (!o || !o->visual || !o->visual->model_data) return {};
    const Model& m = *o->visual->model_data;
    const glm::mat4 to_world = model_to_world(*o, *o->visual, m);
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (int c = 0; c < 8; ++c) {
      const glm::vec3 corner(c & 1 ? m.hi.x : m.lo.x, c & 2 ? m.hi.y : m.lo.y, c & 4 ? m.hi.z : m.lo.z);
      const glm::vec3 s = main_camera(*engine_.world())->world_to_screen(glm::vec3(to_world * glm::vec4(corner, 1)));
      lo = glm::min(lo, glm::vec2(s));
      hi = glm::max(hi, glm::vec2(s));
    }
    EXPECT_TRUE(lo.x >= 0 && lo.y >= 0 && hi.x < 1280 && hi.y < 720) << id << " is not wholly on screen";
    return {static_cast<int>(lo.x), static_cast<int>(lo.y), static_cast<int>(hi.x), static_cast<int>(hi.y)};
  }

 private:
  MemoryStore store_;
  Engine engine_;
};

int changed(const test::Png& a, const test::Png& b, glm::ivec4 box) {
  int n = 0;
  for (int y = std::max(box.y, 0); y <= std::min(box.w, a.height - 1); ++y)
    for (int x = std::max(box.x, 0); x <= std::min(box.z, a.width - 1); ++x)
      if (glm::length(a.at(x, y) - b.at(x, y)) > 30) ++n;
  return n;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ModelLookTest, MachinesInFullProductionWorkAndAStoppedPowerStationStandsStill) {
  REQUIRE_DISPLAY();
  test::TempDir dir;
  // The README's base in full production, with its view.
  const std::string production = read_text(kSourceScenes.parent_path() / "docs" / "full_production.jsonl");
  ASSERT_FALSE(production.empty());
  // Its "Base" view (frame 200) shows the power station and the exchange; a
  // second view looks at the money generator, further up the valley.
  const glm::vec3 base_view(0, 14, -13), money_view(-6, 14, 16);
  const std::string to_money_view =
      R"({"op":"at_frame","frame":210,"command":{"op":"set","object":"btn_cam_1","component":"Cam_miniButton_S",)"
      R"("field":"Space_Position_S","value":[-6,14,16]}})" "\n"
      R"({"op":"at_frame","frame":211,"command":{"op":"call","object":"btn_cam_1","component":"Cam_miniButton_S",)"
      R"("operation":"Move_Camera"}})" "\n";
  const std::string stop_station =
      R"({"op":"at_frame","frame":230,"command":{"op":"set","object":"power_1","component":"AnimationRig",)"
      R"("field":"speed","value":0}})" "\n";
  struct View {
    const char* name;
    std::string script;
    glm::vec3 rig;
    std::vector<const char*> working, still;
  };
  const View views[] = {
      {"base", production, base_view, {"power_1", "exchange"}, {}},
      {"money", production + to_money_view, money_view, {"money"}, {}},
      {"stopped", production + stop_station, base_view, {"exchange"}, {"power_1"}},
  };
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    // A tenth of a second apart, in one run: frame 240 and the last, 246.
    const auto shot_240 = dir / (std::string(v.name) + "_240.png");
    const std::string shots = R"({"op":"window_screenshot","frame":239,"file":)" + Json(shot_240.string()).dump() + "}\n";
    const auto script = dir.write(std::string(v.name) + ".jsonl", v.script + shots);
    const test::Png b = shoot(dir, {"play", "--scene", "Level_1", "--frames", "246", "--drive", script.string()},
                              std::string(v.name) + "_246.png");
    const auto read_a = test::read_png(shot_240);
    ASSERT_TRUE(read_a) << shot_240;
    const test::Png& a = *read_a;
    Projection level(v.rig);
    for (const char* id : v.working) {
      const glm::ivec4 box = level.box(id);
      EXPECT_GT(changed(a, b, box), 40) << id << " shows no motion in " << box.x << " " << box.y << " " << box.z << " "
                                        << box.w;
    }
    for (const char* id : v.still) {
      const glm::ivec4 box = level.box(id);
      EXPECT_LT(changed(a, b, box), 10) << id << " moves with its rig stopped";
    }
  }
}

}  // namespace
}  // namespace ob
