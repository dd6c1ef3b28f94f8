// Can a new player read every word? Each level's start view is shot twice in
// the window under Xvfb: as it is, and with the labels placed but their words
// (and plates) left out. Per label, the contrast of every pixel against the
// same pixel behind the label is measured, and the 90th percentile must reach
// 4.5 : 1, the contrast asked of body text. The same holds in every language
// the game ships, and there no two captions of the HUD may run into each other.
#include "game_run.hpp"
#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"
#include "platform/ui.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace ob {
namespace {

using test::GameRun;
using test::Png;
using test::TempDir;

#define REQUIRE_DISPLAY() \
  if (!test::have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed"

// Relative luminance of an 8-bit sRGB pixel.
float luminance(glm::vec3 p) {
  auto lin = [](float c) {
    c /= 255.f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
  };
  return 0.2126f * lin(p.x) + 0.7152f * lin(p.y) + 0.0722f * lin(p.z);
}

float contrast(glm::vec3 a, glm::vec3 b) {
  const float la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// The 90th percentile of the per-pixel contrast inside a rect (x, y, w, h).
float label_contrast(const Png& with, const Png& without, glm::vec4 r) {
  std::vector<float> c;
  const int x0 = std::max(0, static_cast<int>(std::floor(r.x))), y0 = std::max(0, static_cast<int>(std::floor(r.y)));
  const int x1 = std::min(with.width, static_cast<int>(std::ceil(r.x + r.z)));
  const int y1 = std::min(with.height, static_cast<int>(std::ceil(r.y + r.w)));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) c.push_back(contrast(with.at(x, y), without.at(x, y)));
  if (c.empty()) return 0;
  const size_t k = std::min(c.size() - 1, static_cast<size_t>(0.9 * static_cast<double>(c.size())));
  std::nth_element(c.begin(), c.begin() + static_cast<long>(k), c.end());
  return c[k];
}

struct LabelInfo {
  std::string id, text;
  bool world = false;
};

// Every label of a shipped scene, loaded headless.
std::vector<LabelInfo> labels_of(const std::string& scene) {
  EngineConfig config;
  config.scenes_dir = OREBASE_SOURCE_SCENES;
  MemoryStore store;
  Engine engine(config, store);
  std::string error;
  EXPECT_TRUE(engine.load_scene(scene, &error)) << error;
  std::vector<LabelInfo> out;
  if (!engine.world()) return out;
  for (const auto& o : engine.world()->objects())
    if (const Label* l = o->get<Label>()) out.push_back({o->id, l->text, l->world_space});
  return out;
}

struct Shot {
  Png picture;
  std::vector<glm::vec4> rects;  // per label, where it was drawn (zero: not drawn)
  std::vector<std::string> texts;
};

Shot shoot(const TempDir& dir, const std::string& scene, const std::vector<LabelInfo>& labels, bool words,
           int frames, const std::string& language) {
  // Each shot starts from a fresh save, in the language asked for.
  std::filesystem::remove_all(dir / "data");
  std::filesystem::create_directories(dir / "data");
  dir.write("data/settings.json", Json{{"language", language}}.dump());
  std::ostringstream script;
  script << R"({"op":"window_pointer","x":1275,"y":715,"frame":1})" "\n";
  for (const auto& l : labels) {
    for (const char* field : {"shown_rect", "text"})
      script << R"({"op":"at_frame","frame":)" << frames - 1 << R"(,"command":{"op":"get","object":")" << l.id
             << R"(","component":"Label","field":")" << field << R"("}})" "\n";
  }
  const std::string tag = scene + (words ? "_words" : "_bare");
  const auto script_file = dir.write(tag + ".jsonl", script.str());
  const auto png = dir / (tag + ".png");
  std::vector<std::string> env;
  if (!words) env.push_back("OREBASE_NO_LABEL_TEXT=1");
  const GameRun r = test::run_game(dir, {"--seed", "7", "play", "--scene", scene, "--frames", std::to_string(frames),
                                         "--screenshot", png.string(), "--drive", script_file.string()},
                                   env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  Shot shot;
  if (auto p = test::read_png(png)) shot.picture = *p;
  std::vector<Json> answers;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) answers.push_back(Json::parse(line, nullptr, false));
  const size_t first = answers.size() >= 2 * labels.size() ? answers.size() - 2 * labels.size() : 0;
  for (size_t i = 0; i < labels.size(); ++i) {
    glm::vec4 rect(0);
    std::string text;
    if (first + 2 * i + 1 < answers.size()) {
      const Json& a = answers[first + 2 * i];
      if (a.is_object() && a.value("ok", false) && a["value"].is_array() && a["value"].size() == 4)
        rect = {a["value"][0].get<float>(), a["value"][1].get<float>(), a["value"][2].get<float>(),
                a["value"][3].get<float>()};
      const Json& t = answers[first + 2 * i + 1];
      if (t.is_object() && t["value"].is_string()) text = t["value"].get<std::string>();
    }
    shot.rects.push_back(rect);
    shot.texts.push_back(text);
  }
  return shot;
}

struct View {
  const char* scene;
  const char* language;
};

class Readability : public ::testing::TestWithParam<View> {};

TEST_P(Readability, EveryLabelStandsOutFromWhatIsBehindIt) {
  REQUIRE_DISPLAY();
  TempDir dir;
  const std::string scene = GetParam().scene, language = GetParam().language;
  const auto labels = labels_of(scene);
  ASSERT_FALSE(labels.empty());
  constexpr int kFrames = 30;
  const Shot with = shoot(dir, scene, labels, true, kFrames, language);
  // The same frame but for the words.
  const Shot without = shoot(dir, scene, labels, false, kFrames, language);
  ASSERT_GT(with.picture.width, 0);
  ASSERT_GT(without.picture.width, 0);

  int world_shown = 0, world_readable = 0, screen_shown = 0;
  std::ostringstream report;
  for (size_t i = 0; i < labels.size(); ++i) {
    const glm::vec4 r = with.rects[i];
    if (r.z <= 0 || r.w <= 0) continue;  // not drawn in this view
    // Where the words are drawn the same with and without them.
    EXPECT_EQ(r, without.rects[i]) << labels[i].id;
    // Inside the screen: nothing is cut at an edge.
    EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.z <= 1280 && r.y + r.w <= 720)
        << labels[i].id << " \"" << with.texts[i] << "\" leaves the screen: " << r.x << ", " << r.y << ", " << r.z
        << " x " << r.w;
    const float c = label_contrast(with.picture, without.picture, r);
    report << "  " << labels[i].id << " \"" << with.texts[i] << "\" " << c << " : 1\n";
    if (labels[i].world) {
      ++world_shown;
      if (c >= 4.5f) ++world_readable;
      else ADD_FAILURE() << "world label " << labels[i].id << " \"" << with.texts[i] << "\" reads at " << c << " : 1";
    } else {
      ++screen_shown;
      EXPECT_GE(c, 4.5f) << "HUD caption " << labels[i].id << " \"" << with.texts[i] << "\"";
    }
  }
  // HUD captions keep clear of each other (world labels make way by themselves).
  for (size_t i = 0; i < labels.size(); ++i)
    for (size_t j = i + 1; j < labels.size(); ++j) {
      const glm::vec4 a = with.rects[i], b = with.rects[j];
      if (labels[i].world || labels[j].world || a.z <= 0 || b.z <= 0) continue;
      const float w = std::min(a.x + a.z, b.x + b.z) - std::max(a.x, b.x);
      const float h = std::min(a.y + a.w, b.y + b.w) - std::max(a.y, b.y);
      EXPECT_FALSE(w > 1 && h > 1) << "\"" << with.texts[i] << "\" (" << labels[i].id << ") runs into \""
                                   << with.texts[j] << "\" (" << labels[j].id << ")";
    }
  // The start view shows the shop's signs and the HUD.
  EXPECT_GE(world_shown, 5) << report.str();
  EXPECT_GE(screen_shown, 20) << report.str();
  EXPECT_GE(world_readable * 10, world_shown * 9) << report.str();
  std::cout << scene << " (" << language << "):\n" << report.str();
}

INSTANTIATE_TEST_SUITE_P(Levels, Readability,
                         ::testing::Values(View{"Level_1", "en"}, View{"Level_2", "en"}, View{"Level_1", "de"},
                                           View{"Level_1", "es"}),
                         [](const ::testing::TestParamInfo<View>& p) {
                           return std::string(p.param.scene) + "_" + p.param.language;
                         });

}  // namespace
}  // namespace ob
