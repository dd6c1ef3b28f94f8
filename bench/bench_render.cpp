// The renderer's CPU side, per pass, on a fixed scene: Level_1 with every
// machine bought and working (docs/full_production.jsonl), drawn at 1280 x 720
// from its start view. Each pass reports the milliseconds the main thread
// spends issuing it and its draw calls; glFinish ends each frame, so the
// whole-frame time includes the rasteriser's work too. Needs a display (run
// under xvfb-run); without one the benchmarks are skipped.
#include "app/renderer.hpp"
#include "app/ui_draw.hpp"
#include "app/ui_render.hpp"
#include "app/input_map.hpp"
#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"
#include "sim/driver.hpp"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace ob {
namespace {

constexpr int kWidth = 1280, kHeight = 720;

// A hidden window with a GL 3.3 core context, an engine at the fixed scene
// and the UI's context: made once for every benchmark of the run.
struct Stage {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  std::unique_ptr<MemoryStore> store;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<Renderer> renderer;
  UiRenderer ui_renderer;
  PassStateCache ui_state;
  UiDraw ui;
  InputMap input;
  std::string error;

  Stage() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      error = std::string("no display: ") + SDL_GetError();
      return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the 3D view draws with a depth of its own
    window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    gl = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!gl) {
      error = std::string("no OpenGL 3.3 context: ") + SDL_GetError();
      return;
    }
    store = std::make_unique<MemoryStore>();
    EngineConfig config;
    config.scenes_dir = OREBASE_SOURCE_SCENES;
    config.network = true;
    engine = std::make_unique<Engine>(config, *store);
    engine->set_viewport({kWidth, kHeight});
    if (!engine->load_scene("Level_1", &error)) return;
    // The driver's own lines of the production script; the window's input is not needed.
    Driver driver(*engine);
    std::ifstream script(std::filesystem::path(OREBASE_SOURCE_SCENES) / ".." / "docs" / "full_production.jsonl");
    std::string line;
    while (std::getline(script, line))
      if (line.find("\"op\":\"window_") == std::string::npos) driver.handle_line(line);
    for (int i = 0; i < 240; ++i) engine->frame(1.f / 60.f);
    renderer = Renderer::create(&error);
    if (!renderer) return;
    renderer->set_hover_highlight(false);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
    ImGui::GetStyle().AntiAliasedFill = false;
    ImGui::GetStyle().AntiAliasedLines = false;
    ImGui_ImplOpenGL3_Init("#version 330 core");
    ui.load_fonts();
    if (!ui_renderer.init(&error)) return;
    error.clear();
  }
  ~Stage() {
    if (ImGui::GetCurrentContext()) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui::DestroyContext();
    }
    renderer.reset();
    ui_renderer.release();
    if (gl) SDL_GL_DeleteContext(gl);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }

  void frame(bool with_ui) {
    renderer->draw(engine->world(), kWidth, kHeight, 1.f / 60.f);
    if (with_ui) {
      ImGui_ImplOpenGL3_NewFrame();
      ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
      ImGui::GetIO().DeltaTime = 1.f / 60.f;
      ImGui::NewFrame();
      ui.draw(engine->world(), engine->ui(), input, {1, 1});
      ImGui::Render();
      ui_renderer.draw(*ImGui::GetDrawData(), ui_state, renderer->present_view());
    } else {
      renderer->present_view();
    }
    renderer->finish_frame();
    glFinish();
  }
};

Stage& stage() {
  static Stage s;
  return s;
}

// One frame of the fixed scene at an internal 3D scale (percent), with the
// UI; counters per pass.
void BM_RenderFullProduction(benchmark::State& state) {
  Stage& s = stage();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  s.renderer->set_scale(static_cast<float>(state.range(0)) / 100.f);
  s.frame(true);
  double shadow = 0, lit = 0, ground = 0, ui = 0;
  for (auto _ : state) {
    s.frame(true);
    const RenderStats& r = s.renderer->stats();
    shadow += r.shadow.cpu_ms;
    lit += r.lit.cpu_ms;
    ground += r.ground.cpu_ms;
    ui += s.ui_renderer.stats().cpu_ms;
  }
  const double n = static_cast<double>(state.iterations());
  const RenderStats& r = s.renderer->stats();
  state.counters["shadow_ms"] = shadow / n;
  state.counters["lit_ms"] = lit / n;
  state.counters["ground_ms"] = ground / n;
  state.counters["ui_ms"] = ui / n;
  state.counters["shadow_draws"] = r.shadow.draws;
  state.counters["lit_draws"] = r.lit.draws;
  state.counters["ground_draws"] = r.ground.draws;
  state.counters["ui_draws"] = s.ui_renderer.stats().draws;
}
BENCHMARK(BM_RenderFullProduction)->Arg(100)->Arg(75)->Arg(60)->Unit(benchmark::kMillisecond);

// The view put in the window and nothing else (argument: the scale in
// percent): a plain copy at 100, a stretch with a linear filter below.
void BM_StretchTheView(benchmark::State& state) {
  Stage& s = stage();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  s.renderer->set_scale(static_cast<float>(state.range(0)) / 100.f);
  s.frame(false);
  for (auto _ : state) {
    s.renderer->present_view();
    s.renderer->finish_frame();
    glFinish();
  }
}
BENCHMARK(BM_StretchTheView)->Arg(100)->Arg(75)->Arg(60)->Unit(benchmark::kMillisecond);

// The same frame with every part drawn on its own: what merging saves.
void BM_RenderFullProductionUnmerged(benchmark::State& state) {
  Stage& s = stage();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  s.renderer->set_scale(1.f);
  s.renderer->set_merge_models(false);
  s.frame(false);
  for (auto _ : state) s.frame(false);
  s.renderer->set_merge_models(true);
  state.counters["lit_draws"] = s.renderer->stats().lit.draws;
  state.counters["shadow_draws"] = s.renderer->stats().shadow.draws;
}
BENCHMARK(BM_RenderFullProductionUnmerged)->Unit(benchmark::kMillisecond);

// Things leaving the still shadows, one frame each (argument 1): every frame
// hides one of the machines that stood still (and shows the one hidden
// before, whose shadow goes to the moving map until it settles again). What
// the still map costs is the square under the one that left, not the whole
// map; argument 0 is the same frame with nothing leaving.
void BM_RenderAThingLeavesTheStillShadows(benchmark::State& state) {
  Stage& s = stage();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  s.renderer->set_scale(1.f);
  std::vector<GameObject*> standing;
  for (const auto& o : s.engine->world()->objects())
    if (o->active_in_hierarchy() && o->visual && o->visual->model_data && !o->parent()) standing.push_back(o);
  if (standing.size() < 2) {
    state.SkipWithError("no standing models");
    return;
  }
  for (int i = 0; i < 30; ++i) s.frame(false);  // everything settles
  size_t next = 0;
  GameObject* hidden = nullptr;
  double shadow = 0, drawn = 0, regions = 0;
  const bool leaving = state.range(0) != 0;
  for (auto _ : state) {
    if (hidden) hidden->set_active(true);
    hidden = leaving ? standing[next++ % standing.size()] : nullptr;
    if (hidden) hidden->set_active(false);
    s.frame(false);
    const RenderStats& r = s.renderer->stats();
    shadow += r.shadow.cpu_ms;
    drawn += r.still_drawn;
    regions += r.still_regions;
  }
  if (hidden) hidden->set_active(true);
  const double n = static_cast<double>(state.iterations());
  state.counters["shadow_ms"] = shadow / n;
  state.counters["still_drawn"] = drawn / n;
  state.counters["still_regions"] = regions / n;
  state.counters["items"] = static_cast<double>(s.renderer->stats().items);
}
BENCHMARK(BM_RenderAThingLeavesTheStillShadows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ob

BENCHMARK_MAIN();
