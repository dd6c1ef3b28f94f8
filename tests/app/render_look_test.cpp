// How the 3D view draws, checked on its pictures under Xvfb: merged models
// look like their parts drawn one by one, the scene's emitters show, and
// shadows have smooth edges and leave lit faces alone. Shadows are found by
// drawing the same frame once more without them.
#include "game_run.hpp"
#include "platform/engine_setup.hpp"
#include "platform/camera.hpp"
#include "platform/stores.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace ob {
namespace {

using test::Png;
using test::TempDir;

#define REQUIRE_DISPLAY() \
  if (!test::have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed"

// A box standing in the sun, seen from where its shadow falls, and the ship
// seen from the sun's side, its wing turned to the light.
constexpr const char* kShadowScene = R"({
  "scene": "shadows",
  "materials": {"Ground": [0.6, 0.6, 0.6], "Block": [0.7, 0.7, 0.75], "Ship": [0.85, 0.85, 0.9]},
  "objects": [
    {"id": "cam", "position": [7, 6.5, 6], "rotation": [38, -131, 0], "components": [{"type": "Camera"}]},
    {"id": "ground", "position": [0, -0.5, 0], "visual": {"shape": "box", "size": [40, 1, 40], "material": "Ground"}},
    {"id": "block", "position": [0, 1.5, 0], "rotation": [0, 20, 0], "visual": {"shape": "box", "size": [2, 3, 2], "material": "Block"}}
  ]})";

constexpr const char* kShipScene = R"({
  "scene": "ship",
  "materials": {"Ground": [0.5, 0.5, 0.5], "Ship": [0.85, 0.85, 0.9]},
  "objects": [
    {"id": "cam", "position": [-9, 9, -8], "rotation": [35, 48, 0], "components": [{"type": "Camera"}]},
    {"id": "ground", "position": [0, -0.5, 0], "visual": {"shape": "box", "size": [40, 1, 40], "material": "Ground"}},
    {"id": "ship", "visual": {"shape": "capsule", "size": [7, 4.6, 10], "material": "Ship", "model": "ship"}}
  ]})";

// Close up, everything that moves its parts: walkers carried round in a
// circle (their limbs swing), a drone's rotors, a bobbing crate, a pulsing
// ring and a wellhead whose rig turns its valve.
constexpr const char* kMovingPartsScene = R"({
  "scene": "moving_parts",
  "materials": {"Ground": [0.45, 0.45, 0.5], "Free": [0.2, 0.8, 0.3]},
  "objects": [
    {"id": "cam", "position": [0, 5, -6.5], "rotation": [35, 0, 0], "components": [{"type": "Camera"}]},
    {"id": "ground", "position": [0, -0.5, 0], "visual": {"shape": "box", "size": [40, 1, 40], "material": "Ground"}},
    {"id": "carousel", "position": [0, 0, 1], "components": [{"type": "Rotate", "fields": {"Y": 2}}]},
    {"id": "walker", "parent": "carousel", "position": [2.5, 0, 0], "visual": {"shape": "capsule", "size": [0.6, 1.8, 0.6], "model": "astronaut"}},
    {"id": "robot", "parent": "carousel", "position": [-2.5, 0, 0], "visual": {"shape": "capsule", "size": [0.8, 1.4, 0.8], "model": "miner_robot"}},
    {"id": "drone", "position": [-3, 2.2, -2], "rotation": [20, 0, 0], "visual": {"shape": "sphere", "size": [0.9, 0.5, 0.9], "model": "drone"}},
    {"id": "marker", "position": [3, 0, -2], "visual": {"shape": "box", "size": [1.6, 0.2, 1.6], "material": "Free", "model": "shop_marker"}},
    {"id": "ring", "position": [0, 0.05, -3], "visual": {"shape": "cylinder", "size": [1, 0.05, 1], "model": "walk_ring"}},
    {"id": "well", "position": [0, 0, 4], "visual": {"shape": "cylinder", "size": [1.2, 3, 1.2], "model": "oil_well"},
     "components": [{"type": "AnimationRig", "fields": {"default_state": "Work", "states": [
       {"name": "Work", "length": 1, "loop": true, "parts": [{"part": "valve", "spin": [0, 720, 0]}]}]}}]}
  ]})";

// The same models standing still: nothing moves in the sun, so the view
// draws without the movers' shadow map, and the limbs still hang where
// their poses put them.
constexpr const char* kStandingScene = R"({
  "scene": "standing",
  "materials": {"Ground": [0.45, 0.45, 0.5]},
  "objects": [
    {"id": "cam", "position": [0, 3, -4], "rotation": [30, 0, 0], "components": [{"type": "Camera"}]},
    {"id": "ground", "position": [0, -0.5, 0], "visual": {"shape": "box", "size": [40, 1, 40], "material": "Ground"}},
    {"id": "walker", "position": [-0.8, 0, 0], "rotation": [0, 150, 0], "visual": {"shape": "capsule", "size": [0.6, 1.8, 0.6], "model": "astronaut"}},
    {"id": "robot", "position": [0.9, 0, 0.3], "rotation": [0, 200, 0], "visual": {"shape": "capsule", "size": [0.8, 1.4, 0.8], "model": "miner_robot"}}
  ]})";

// Emitters of each kind: dust while a rig plays "Dig" (and none from its twin
// whose rig idles), exhaust from a shown object, a puff where one goes.
constexpr const char* kEmitterScene = R"({
  "scene": "emitters",
  "materials": {"Ground": [0.2, 0.2, 0.25]},
  "objects": [
    {"id": "cam", "position": [0, 12, -10], "rotation": [50, 0, 0], "components": [{"type": "Camera"}]},
    {"id": "ground", "position": [0, -0.5, 0], "visual": {"shape": "box", "size": [40, 1, 40], "material": "Ground"}},
    {"id": "digger", "position": [-5, 0, 0], "components": [
      {"type": "AnimationRig", "fields": {"default_state": "Dig", "states": [{"name": "Dig", "length": 1}]}},
      {"type": "ParticleEmitter", "fields": {"state": "Dig", "rate": 60, "offset": [0, 0.3, 0], "velocity": [0, 1, 0],
        "spread": 1, "color": [1, 0.9, 0.2, 1], "size": 0.2, "life": 1, "glow": 1}}]},
    {"id": "idler", "position": [0, 0, 0], "components": [
      {"type": "AnimationRig", "fields": {"default_state": "Idle", "states": [{"name": "Idle", "length": 1}]}},
      {"type": "ParticleEmitter", "fields": {"state": "Dig", "rate": 60, "offset": [0, 0.3, 0], "velocity": [0, 1, 0],
        "spread": 1, "color": [1, 0.9, 0.2, 1], "size": 0.2, "life": 1, "glow": 1}}]},
    {"id": "exhaust", "position": [5, 3, 0], "components": [
      {"type": "ParticleEmitter", "fields": {"rate": 120, "velocity": [0, -3, 0], "spread": 0.5,
        "color": [1, 0.5, 0.1, 1], "size": 0.25, "life": 0.8, "glow": 1}}]},
    {"id": "vanisher", "position": [0, 1, 5], "components": [
      {"type": "ParticleEmitter", "fields": {"color": [0.8, 0.3, 1, 1], "size": 0.3, "glow": 1, "hide_burst": 40}}]}
  ]})";

class RenderLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("scenes/shadows.json", kShadowScene);
    dir_.write("scenes/ship.json", kShipScene);
    dir_.write("scenes/emitters.json", kEmitterScene);
    dir_.write("scenes/moving_parts.json", kMovingPartsScene);
    dir_.write("scenes/standing.json", kStandingScene);
    // The game's own models, beside the scenes as the engine looks for them.
    std::filesystem::create_directories(dir_ / "assets");
    std::filesystem::create_symlink(std::filesystem::path(OREBASE_SOURCE_SCENES) / ".." / "assets" / "models",
                                    dir_ / "assets" / "models");
  }
  // The picture after `frames` frames; `env` as for the game's run.
  Png shoot(const std::string& scene, int frames, const std::vector<std::string>& env = {},
            const std::vector<std::string>& script = {}, bool own_scenes = true,
            const std::vector<std::string>& play_options = {}) {
    std::string lines = R"({"op":"window_pointer","x":-50,"y":-50,"frame":1})" "\n";
    for (const auto& l : script) lines += l + "\n";
    const auto script_file = dir_.write("script" + std::to_string(shots_) + ".jsonl", lines);
    const auto png = dir_ / ("shot" + std::to_string(shots_++) + ".png");
    std::vector<std::string> args;
    if (own_scenes) args = {"--scenes", (dir_ / "scenes").string()};
    for (const std::string& a : {std::string("play"), std::string("--scene"), scene, std::string("--frames"),
                                 std::to_string(frames), std::string("--screenshot"), png.string(),
                                 std::string("--drive"), script_file.string()})
      args.push_back(a);
    args.insert(args.end(), play_options.begin(), play_options.end());
    const test::GameRun r = test::run_game(dir_, args, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto pic = test::read_png(png);
    EXPECT_TRUE(pic) << "no screenshot: " << r.err;
    return pic ? *pic : Png{};
  }
  TempDir dir_;
  int shots_ = 0;
};

float brightness(glm::vec3 c) { return (c.x + c.y + c.z) / 3.f; }

// Pixels noticeably darker with shadows than without: what lies in shadow.
std::vector<bool> shadow_mask(const Png& lit, const Png& plain) {
  std::vector<bool> mask(static_cast<size_t>(lit.width) * lit.height, false);
  for (int y = 0; y < lit.height; ++y)
    for (int x = 0; x < lit.width; ++x)
      mask[static_cast<size_t>(y) * lit.width + x] = brightness(lit.at(x, y)) < 0.85f * brightness(plain.at(x, y));
  return mask;
}

TEST_F(RenderLookTest, AMergedModelDrawsTheSamePictureAsItsPartsOneByOne) {
  REQUIRE_DISPLAY();
  // Every machine of the base bought: the most models of one scene.
  const std::string script = (std::filesystem::path(OREBASE_SOURCE_SCENES) / ".." / "docs" / "full_production.jsonl").string();
  std::vector<std::string> lines;
  std::ifstream in(script);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) lines.push_back(l);
  const struct {
    const char* scene;
    int frames;
    std::vector<std::string> script;
    bool own_scenes;
  } cases[] = {{"Level_1", 240, lines, false}, {"moving_parts", 50, {}, true}, {"standing", 40, {}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    const Png merged = shoot(c.scene, c.frames, {}, c.script, c.own_scenes);
    const Png parts = shoot(c.scene, c.frames, {"OREBASE_NO_MERGE=1"}, c.script, c.own_scenes);
    ASSERT_EQ(merged.rgb.size(), parts.rgb.size());
    ASSERT_FALSE(merged.rgb.empty());
    size_t differ = 0;
    for (size_t i = 0; i < merged.rgb.size(); i += 3) {
      int worst = 0;
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(merged.rgb[i + k]) - int(parts.rgb[i + k])));
      if (worst > 4) ++differ;
    }
    EXPECT_LE(static_cast<double>(differ) / (merged.rgb.size() / 3), 0.005) << differ << " pixels differ";
  }
}

// Leaving the movers' shadow lookup out where none of their shadows can fall
// must change no pixel: in full production astronauts, drones and vehicles
// cast moving shadows over part of the ground and on the machines.
TEST_F(RenderLookTest, MoversShadowsLookTheSameWhereTheirLookupIsLeftOut) {
  REQUIRE_DISPLAY();
  const std::string script = (std::filesystem::path(OREBASE_SOURCE_SCENES) / ".." / "docs" / "full_production.jsonl").string();
  std::vector<std::string> lines;
  std::ifstream in(script);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) lines.push_back(l);
  // Each from a new save: a run's save carries its deposits into the next.
  auto fresh = [&](const std::vector<std::string>& env) {
    std::filesystem::remove_all(dir_ / "data");
    return shoot("Level_1", 240, env, lines, false);
  };
  const Png chosen = fresh({});
  const Png everywhere = fresh({"OREBASE_MOVER_LOOKUP_EVERYWHERE=1"});
  const Png unshadowed = fresh({"OREBASE_NO_SHADOWS=1"});
  ASSERT_EQ(chosen.rgb.size(), everywhere.rgb.size());
  ASSERT_FALSE(chosen.rgb.empty());
  size_t differ = 0, shadowed = 0;
  for (size_t i = 0; i < chosen.rgb.size(); i += 3) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(chosen.rgb[i + c]) - int(everywhere.rgb[i + c])) > 1) {
        ++differ;
        break;
      }
    shadowed += chosen.rgb[i] + 8 < unshadowed.rgb[i];
  }
  EXPECT_EQ(differ, 0u) << differ << " pixels differ";
  // The picture does have shadows to lose.
  EXPECT_GT(shadowed, chosen.rgb.size() / 3 / 50);
}

TEST_F(RenderLookTest, EmittersThrowParticlesWhileTheirStatePlaysAndPuffWhereTheirObjectGoes) {
  REQUIRE_DISPLAY();
  // The vanisher goes at frame 20; the picture is taken soon after.
  const Png pic = shoot("emitters", 26, {},
                        {R"({"op":"at_frame","frame":20,"command":{"op":"set_active","object":"vanisher","active":false}})"});
  // Warm glowing pixels near a place on the dark ground.
  auto glowing_near = [&](glm::ivec4 box) {
    int n = 0;
    for (int y = box.y; y < box.w; ++y)
      for (int x = box.x; x < box.z; ++x)
        if (brightness(pic.at(x, y)) > 120) ++n;
    return n;
  };
  // Screen boxes around each emitter, from where the camera looks.
  MemoryStore store;
  EngineConfig config;
  config.scenes_dir = dir_ / "scenes";
  Engine engine(config, store);
  engine.set_viewport({1280, 720});
  std::string error;
  ASSERT_TRUE(engine.load_scene("emitters", &error)) << error;
  auto box_at = [&](const std::string& id, float lift) {
    const glm::vec3 s = main_camera(*engine.world())->world_to_screen(engine.world()->find_id(id)->world_position() +
                                                                       glm::vec3(0, lift, 0));
    return glm::ivec4(std::max(0, int(s.x) - 70), std::max(0, int(s.y) - 90), std::min(1280, int(s.x) + 70),
                      std::min(720, int(s.y) + 40));
  };
  EXPECT_GT(glowing_near(box_at("digger", 0.5f)), 40) << "dust while the rig digs";
  EXPECT_EQ(glowing_near(box_at("idler", 0.5f)), 0) << "nothing while it idles";
  EXPECT_GT(glowing_near(box_at("exhaust", -1.f)), 40) << "exhaust while shown";
  EXPECT_GT(glowing_near(box_at("vanisher", 0.f)), 20) << "a puff where it went";
}

TEST_F(RenderLookTest, AShadowEdgeHasNoStairSteps) {
  REQUIRE_DISPLAY();
  const Png lit = shoot("shadows", 30);
  const Png plain = shoot("shadows", 30, {"OREBASE_NO_SHADOWS=1"});
  ASSERT_EQ(lit.rgb.size(), plain.rgb.size());
  const auto mask = shadow_mask(lit, plain);
  auto in = [&](int x, int y) { return mask[static_cast<size_t>(y) * lit.width + x]; };
  // The shadow's outline, row by row (its left and right ends) and column by
  // column (its top and bottom ends). Along a straight edge each step from
  // one row (column) to the next is about the same; a staircase shows as
  // runs that stand still and then jump. Outlines turn at the corners only.
  auto bends = [&](bool rows, bool far_end) {
    std::vector<int> ends;
    const int n = rows ? lit.height : lit.width, m = rows ? lit.width : lit.height;
    for (int i = 0; i < n; ++i) {
      int first = -1, last = -1;
      for (int j = 0; j < m; ++j)
        if (rows ? in(j, i) : in(i, j)) {
          if (first < 0) first = j;
          last = j;
        }
      if (first >= 0) ends.push_back(far_end ? last : first);
    }
    int sharp = 0;
    for (size_t i = 1; i + 1 < ends.size(); ++i)
      if (std::abs(ends[i + 1] - 2 * ends[i] + ends[i - 1]) > 3) ++sharp;
    return std::make_pair(sharp, ends.size());
  };
  int outline = 0;
  for (bool rows : {true, false})
    for (bool far_end : {false, true}) {
      const auto [sharp, length] = bends(rows, far_end);
      outline += static_cast<int>(length);
      // A few turns at the corners; a stepped edge would turn every few pixels.
      EXPECT_LE(sharp, 4) << (rows ? "rows" : "columns") << (far_end ? ", far end" : ", near end");
    }
  EXPECT_GT(outline, 200) << "the block casts a shadow that is seen";
}

// A view drawn at a reduced scale and stretched over the window is the full
// view, a little softer: all of the window (not a corner of it), nothing
// shifted, and no row or column at its edges tinted by what lies beyond the
// part of the view's target that was drawn.
TEST_F(RenderLookTest, AReducedViewStretchedOverTheWindowIsTheFullViewSofter) {
  REQUIRE_DISPLAY();
  const Png full = shoot("shadows", 30);
  for (int percent : {60, 85}) {
    SCOPED_TRACE(percent);
    const Png reduced = shoot("shadows", 30, {}, {}, true, {"--view-scale", std::to_string(percent)});
    ASSERT_EQ(reduced.rgb.size(), full.rgb.size());
    auto diff = [&](int x, int y) {
      const glm::vec3 d = glm::abs(reduced.at(x, y) - full.at(x, y));
      return std::max({d.x, d.y, d.z});
    };
    // Blocks of 16 pixels: their means agree where the picture is the same.
    constexpr int kBlock = 16;
    int blocks = 0, off = 0;
    for (int by = 0; by + kBlock <= full.height; by += kBlock)
      for (int bx = 0; bx + kBlock <= full.width; bx += kBlock) {
        glm::vec3 a(0.f), b(0.f);
        for (int y = by; y < by + kBlock; ++y)
          for (int x = bx; x < bx + kBlock; ++x) {
            a += reduced.at(x, y);
            b += full.at(x, y);
          }
        const glm::vec3 d = glm::abs(a - b) / float(kBlock * kBlock);
        ++blocks;
        if (std::max({d.x, d.y, d.z}) > 8) ++off;
      }
    EXPECT_LT(off, blocks / 100) << off << " of " << blocks << " blocks differ";
    // The outermost rows and columns, against the ones just inside them.
    auto line = [&](bool row, int at) {
      double sum = 0;
      const int n = row ? full.width : full.height;
      for (int i = 0; i < n; ++i) sum += row ? diff(i, at) : diff(at, i);
      return sum / n;
    };
    for (bool row : {true, false}) {
      const int last = (row ? full.height : full.width) - 1;
      for (auto [edge, inside] : {std::pair{0, 3}, std::pair{last, last - 3}}) {
        SCOPED_TRACE((row ? "row " : "column ") + std::to_string(edge));
        EXPECT_LT(line(row, edge), line(row, inside) + 3.0);
      }
    }
  }
}

TEST_F(RenderLookTest, TheShipsLitWingHasNoShadowStripes) {
  REQUIRE_DISPLAY();
  const Png lit = shoot("ship", 30);
  const Png plain = shoot("ship", 30, {"OREBASE_NO_SHADOWS=1"});
  ASSERT_EQ(lit.rgb.size(), plain.rgb.size());
  // The wing towards the camera: a flat, pale face the sun lights.
  const glm::ivec4 wing(545, 430, 650, 495);
  int lit_pixels = 0, shadowed = 0;
  for (int y = wing.y; y < wing.w; ++y)
    for (int x = wing.x; x < wing.z; ++x) {
      const glm::vec3 p = plain.at(x, y);
      if (brightness(p) < 190 || std::abs(p.x - p.z) > 30) continue;  // not the wing's pale face
      ++lit_pixels;
      if (brightness(lit.at(x, y)) < 0.85f * brightness(p)) ++shadowed;
    }
  ASSERT_GT(lit_pixels, 800) << "the wing is in the picture";
  EXPECT_LT(static_cast<double>(shadowed) / lit_pixels, 0.02) << shadowed << " of " << lit_pixels;
}

}  // namespace
}  // namespace ob
