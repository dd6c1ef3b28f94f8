// The levels as drawn: known objects show their model's colours where the
// camera projects them, and a working machine's named part moves on screen
// while a stopped one holds still.
#include "app/draw_items.hpp"
#include "game_run.hpp"
#include "platform/camera.hpp"
#include "platform/engine_setup.hpp"
#include "platform/model.hpp"
#include "platform/stores.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <sstream>

namespace ob {
namespace {

#define REQUIRE_DISPLAY() \
  if (!test::have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed"

// Where a shipped scene's objects land on a 1280 x 720 screen at the start.
class ViewProjection {
  static EngineConfig config() {
    EngineConfig c;
    c.scenes_dir = OREBASE_SOURCE_SCENES;
    return c;
  }

 public:
  explicit ViewProjection(const std::string& scene) : engine_(config(), store_) {
    engine_.set_viewport({1280, 720});
    std::string error;
    EXPECT_TRUE(engine_.load_scene(scene, &error)) << error;
  }
  GameObject& object(const std::string& id) {
    GameObject* o = engine_.world()->find_id(id);
    if (!o) throw std::runtime_error("no object " + id);
    return *o;
  }
  glm::vec2 screen(glm::vec3 p) {
    const glm::vec3 s = main_camera(*engine_.world())->world_to_screen(p);
    return {s.x, s.y};
  }

 private:
  MemoryStore store_;
  Engine engine_;
};

// The colours a model is painted with (one per part).
std::vector<glm::vec3> model_colours(const std::string& name) {
  std::string error;
  auto m = ModelLibrary::shared().get(name, &error);
  EXPECT_TRUE(m) << error;
  std::vector<glm::vec3> out;
  if (m)
    for (const auto& p : m->parts)
      if (!p.vertices.empty() && p.vertices.front().glow < 1.5f) out.push_back(p.vertices.front().color);
  return out;
}

// How many pixels in the square around `at` look like one of `colours`.
int matching(const test::Png& png, glm::vec2 at, int r, const std::vector<glm::vec3>& colours) {
  int n = 0;
  for (int y = static_cast<int>(at.y) - r; y <= static_cast<int>(at.y) + r; ++y)
    for (int x = static_cast<int>(at.x) - r; x <= static_cast<int>(at.x) + r; ++x) {
      if (x < 0 || y < 0 || x >= png.width || y >= png.height) continue;
      for (const glm::vec3& c : colours)
        if (test::looks_like(png.at(x, y), c)) {
          ++n;
          break;
        }
    }
  return n;
}

std::string set_active(const std::string& id, bool on) {
  return R"({"op":"set_active","object":")" + id + R"(","active":)" + (on ? "true" : "false") + "}";
}

class ModelViewTest : public ::testing::Test {
 protected:
  // The pictures of one run of `frames` frames: one after each of `shots` (the last frame
  // always among them), in that order.
  std::vector<test::Png> shoot(const std::string& scene, int frames, std::vector<std::string> script,
                               std::vector<int> shots = {}) {
    // The pointer rests off the window's picture so that nothing glows under it.
    script.insert(script.begin(), R"({"op":"window_pointer","x":-50,"y":-50,"frame":1})");
    const std::string run = std::to_string(runs_++);
    std::vector<std::filesystem::path> pngs;
    for (int f : shots) {
      pngs.push_back(dir_ / ("shot" + run + "_" + std::to_string(f) + ".png"));
      script.push_back(R"({"op":"window_screenshot","frame":)" + std::to_string(f - 1) + R"(,"file":)" +
                       Json(pngs.back().string()).dump() + "}");
    }
    pngs.push_back(dir_ / ("shot" + run + ".png"));
    std::string lines;
    for (const auto& l : script) lines += l + "\n";
    const auto file = dir_.write("script" + run + ".jsonl", lines);
    const auto r = test::run_game(dir_, {"play", "--scene", scene, "--frames", std::to_string(frames), "--screenshot",
                                         pngs.back().string(), "--drive", file.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::filesystem::remove_all(dir_ / "data");
    std::vector<test::Png> pics;
    for (const auto& png : pngs) {
      auto pic = test::read_png(png);
      EXPECT_TRUE(pic) << png << "\n" << r.err;
      pics.push_back(pic ? *pic : test::Png{});
    }
    return pics;
  }
  test::TempDir dir_;
  int runs_ = 0;
};

TEST_F(ModelViewTest, KnownObjectsShowTheirModelsColoursAndGoWhenHidden) {
  REQUIRE_DISPLAY();
  struct Case {
    const char* scene;
    const char* object;
  };
  // Objects clear of the tutorial's first page, on both levels.
  const Case cases[] = {
      {"Level_1", "deposit_crystal_1"}, {"Level_1", "deposit_gold_1"}, {"Level_1", "pickup_barrel_1"},
      {"Level_2", "deposit_crystal_1"}, {"Level_2", "deposit_meteorite_1"}, {"Level_2", "deposit_gold_1"},
  };
  // A level's picture with everything shown is the same for each of its objects.
  std::map<std::string, test::Png> shown_in;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + " " + c.object);
    ViewProjection level(c.scene);
    GameObject& o = level.object(c.object);
    ASSERT_TRUE(o.visual && o.visual->model_data);
    const glm::vec2 at = level.screen(visual_center(o));
    ASSERT_TRUE(at.x > 20 && at.x < 1260 && at.y > 20 && at.y < 700) << at.x << ", " << at.y;
    const auto colours = model_colours(o.visual->model);
    if (!shown_in.count(c.scene)) shown_in[c.scene] = shoot(c.scene, 12, {}).back();
    const test::Png& shown = shown_in[c.scene];
    const test::Png hidden = shoot(c.scene, 12, {set_active(c.object, false)}).back();
    const int with = matching(shown, at, 6, colours), without = matching(hidden, at, 6, colours);
    // Most of the square around its centre is the model; without it, hardly any.
    EXPECT_GT(with, 60) << "at " << at.x << ", " << at.y;
    EXPECT_LT(without, with / 4) << "at " << at.x << ", " << at.y;
  }
}

TEST_F(ModelViewTest, AWorkingPumpNodsItsHeadAndAStoppedOneHoldsStill) {
  REQUIRE_DISPLAY();
  ViewProjection level("Level_1");
  GameObject& pump = level.object("oil_pump");
  ASSERT_TRUE(pump.visual && pump.visual->model_data);
  // The pump's head swings on its hinge; the box it sweeps through on screen.
  const Model& m = *pump.visual->model_data;
  const int head = m.find_part("head");
  ASSERT_GE(head, 0);
  const glm::vec3 hinge = pump.world_position() + glm::vec3(m.parts[static_cast<size_t>(head)].translation);
  const glm::vec2 a = level.screen(hinge + glm::vec3(0, -0.6f, -1.2f)), b = level.screen(hinge + glm::vec3(0, 0.6f, 1.2f));
  const glm::ivec4 box(std::min(a.x, b.x) - 30, std::min(a.y, b.y) - 30, std::max(a.x, b.x) + 30, std::max(a.y, b.y) + 30);

  auto changed = [&](const test::Png& p, const test::Png& q) {
    int n = 0;
    for (int y = std::max(box.y, 0); y < std::min(box.w, p.height); ++y)
      for (int x = std::max(box.x, 0); x < std::min(box.z, p.width); ++x)
        if (glm::length(p.at(x, y) - q.at(x, y)) > 30) ++n;
    return n;
  };
  // Bought: the marker makes way for the pump, which starts working.
  const std::vector<std::string> bought = {set_active("shop_41", false), set_active("oil_pump", true)};
  std::vector<std::string> stopped = bought;
  // Starved: the rig stops (as the machines do when they lack what they need).
  stopped.push_back(R"({"op":"at_frame","frame":20,"command":)"
                    R"({"op":"set","object":"oil_pump","component":"AnimationRig","field":"speed","value":0}})");
  // Frames 40 and 70 of one run each.
  const auto working = shoot("Level_1", 70, bought, {40}), still = shoot("Level_1", 70, stopped, {40});
  const test::Png &early = working[0], &late = working[1], &early_stopped = still[0], &late_stopped = still[1];
  EXPECT_GT(changed(early, late), 80) << "the head did not move in " << box.x << " " << box.y << " " << box.z << " " << box.w;
  EXPECT_LT(changed(early_stopped, late_stopped), 10);
  // The pump's own colours are where it stands.
  EXPECT_GT(matching(early, level.screen(visual_center(pump)), 8, model_colours("oil_pump")), 40);
}

}  // namespace
}  // namespace ob
