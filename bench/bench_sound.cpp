// The sound's costs: composing a scene's music and ambience (done once per
// scene, when it loads) and mixing a device buffer with many voices playing.
#include "sound/designs.hpp"
#include "sound/mixer.hpp"
#include "sound/music.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_ComposeLevelMusic(benchmark::State& state) {
  const auto plan = ob::sound::plan_music(ob::sound::scene_seed("Level_1"));
  for (auto _ : state) benchmark::DoNotOptimize(ob::sound::render_music(plan, 24000));
}
BENCHMARK(BM_ComposeLevelMusic)->Unit(benchmark::kMillisecond);

void BM_LevelAmbience(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ob::sound::render_ambience(ob::sound::scene_seed("Level_1"), 24000));
}
BENCHMARK(BM_LevelAmbience)->Unit(benchmark::kMillisecond);

void BM_RenderEveryClip(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& name : ob::sound::design_names()) benchmark::DoNotOptimize(ob::sound::render_clip(name, 48000));
}
BENCHMARK(BM_RenderEveryClip)->Unit(benchmark::kMillisecond);

// One 1024-sample device buffer at 48 kHz with the beds and `voices` loops.
void BM_MixBuffer(benchmark::State& state) {
  ob::sound::Mixer m(48000);
  auto clip = [](const char* name) {
    auto c = std::make_shared<ob::sound::Clip>();
    c->samples = ob::sound::render_clip(name, 48000);
    return c;
  };
  auto bed = std::make_shared<ob::sound::Clip>();
  bed->rate = 24000;
  bed->samples = ob::sound::render_ambience(1, 24000, 4);
  m.set_music(bed);
  m.set_ambience(bed);
  const auto hum = clip("machine_hum");
  for (int64_t v = 0; v < state.range(0); ++v) m.play(hum, "machine_hum", 0.5f, true, static_cast<uint64_t>(v + 1));
  std::vector<float> out(1024);
  for (auto _ : state) {
    m.mix(out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MixBuffer)->Arg(4)->Arg(30);

}  // namespace

BENCHMARK_MAIN();
