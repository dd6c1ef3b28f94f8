// Scene files: any bytes, and hostile edits of real scenes. A load either gives a world that
// keeps its own promises (its structure checked here, its wiring by the scene check, then run
// for a few frames) or fails with a message; it never crashes, hangs, leaks or reads out of
// bounds. Wiring problems are the designer's and are reported, not faults: the game skips a
// missing reference quietly, so the frames run either way.
#include "fuzz_support.hpp"
#include "json_mutator.hpp"
#include "platform/engine_setup.hpp"
#include "platform/scene_loader.hpp"
#include "platform/stores.hpp"
#include "sim/scene_check.hpp"

namespace {

constexpr int kFrames = 8;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ob::fuzz::quiet_logs();
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
  return ob::fuzz::mutate_json_input(data, size, max_size, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ob::MemoryStore store;
  ob::EngineConfig config;
  config.scenes_dir = OREBASE_SOURCE_SCENES;
  config.network = false;
  ob::Engine engine(config, store);
  ob::SceneLoadResult r = ob::load_scene_text(&engine, text, "fuzz.json", "fuzz", 1);
  if (!r.world) {
    ob::fuzz::check(!r.error.empty(), "a failed load without a message");
    return 0;
  }
  ob::fuzz::check(r.error.empty(), "a successful load with an error: " + r.error);
  ob::fuzz::check_structure(*r.world);
  for (const ob::SceneProblem& p : ob::check_world(*r.world))
    ob::fuzz::check(!p.message.empty(), "a scene problem without a message on " + p.object);
  engine.adopt(std::move(r.world));
  for (int i = 0; i < kFrames && engine.world(); ++i) engine.frame(1.0f / 60.0f);
  if (engine.world()) ob::fuzz::check_structure(*engine.world());
  return 0;
}
