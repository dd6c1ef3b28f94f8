// The sound's costs: composing a scene's music and ambience (done once per
// scene, when it loads), rendering the clips, and mixing a device buffer
// with the music, the ambience and many voices playing.
#include "sound/designs.hpp"
#include "sound/game_sound.hpp"
#include "sound/mixer.hpp"
#include "sound/music.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_ComposeLevelMusic(benchmark::State& state) {
  const uint32_t seed = ob::sound::scene_seed("Level_1");
  const auto plan = ob::sound::plan_music(seed);
  for (auto _ : state) benchmark::DoNotOptimize(ob::sound::compose_music(plan, seed, 48000));
}
BENCHMARK(BM_ComposeLevelMusic)->Unit(benchmark::kMillisecond);

void BM_LevelAmbience(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ob::sound::compose_ambience(ob::sound::scene_seed("Level_1"), 48000));
}
BENCHMARK(BM_LevelAmbience)->Unit(benchmark::kMillisecond);

void BM_RenderEveryClip(benchmark::State& state) {
  for (auto _ : state) {
    ob::sound::GameSound sound(48000);
    sound.prepare_clips();
    benchmark::DoNotOptimize(sound.clip("dig"));
  }
}
BENCHMARK(BM_RenderEveryClip)->Unit(benchmark::kMillisecond);

// One 1024-frame stereo device buffer at 48 kHz with the level's music and
// ambience and `voices` machine loops.
void BM_MixBuffer(benchmark::State& state) {
  ob::sound::GameSound sound(48000);
  ob::sound::Mixer& m = sound.mixer();
  m.set_music(sound.music("Level_1"));
  m.set_ambience(sound.ambience("Level_1"));
  const auto hum = sound.clip("machine_hum");
  for (int64_t v = 0; v < state.range(0); ++v)
    m.play(hum, "machine_hum", 0.5f, static_cast<float>(v % 5) * 0.4f - 0.8f, true, static_cast<uint64_t>(v + 1));
  std::vector<float> out(2 * 1024);
  for (auto _ : state) {
    m.mix(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MixBuffer)->Arg(4)->Arg(30);

}  // namespace

BENCHMARK_MAIN();
