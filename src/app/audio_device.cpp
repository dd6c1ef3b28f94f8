#include "app/audio_device.hpp"

#include <spdlog/spdlog.h>

namespace ob {

std::unique_ptr<DeviceAudioSink> DeviceAudioSink::open(ProcessState& process, std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<DeviceAudioSink> sink(new DeviceAudioSink());
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &DeviceAudioSink::callback;
  want.userdata = sink.get();
  // SDL converts to what the device takes; the mix is always float stereo.
  sink->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!sink->device_) {
    *error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  spdlog::info("sound device: {} Hz, {} channels, {}-bit {}, {}-frame buffers ({} driver)", have.freq,
               static_cast<int>(have.channels), SDL_AUDIO_BITSIZE(have.format),
               SDL_AUDIO_ISFLOAT(have.format) ? "float" : "integer", have.samples, SDL_GetCurrentAudioDriver());
  sink->sound_ = std::make_unique<sound::GameSound>(have.freq);
  sink->sound_->set_volumes(process);
  sink->sound_->prepare_clips();
  SDL_PauseAudioDevice(sink->device_, 0);
  return sink;
}

DeviceAudioSink::~DeviceAudioSink() {
  // The worker holds a raw pointer to sound_, so it must finish before the members go.
  if (composing_.valid()) composing_.wait();
  if (!device_) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void DeviceAudioSink::callback(void* self, Uint8* stream, int bytes) {
  auto* sink = static_cast<DeviceAudioSink*>(self);
  sink->sound_->render(reinterpret_cast<float*>(stream), static_cast<size_t>(bytes) / (2 * sizeof(float)));
}

void DeviceAudioSink::seed(uint64_t seed) {
  SDL_LockAudioDevice(device_);
  sound_->seed(seed);
  SDL_UnlockAudioDevice(device_);
}

void DeviceAudioSink::play(const std::string& clip, Heard heard, bool loop, uint64_t voice) {
  // Rendering a clip the first time happens here, outside the lock.
  sound::ClipRef c = sound_->clip(clip);
  SDL_LockAudioDevice(device_);
  sound_->mixer().play(std::move(c), clip, heard.volume, heard.pan, loop, voice);
  SDL_UnlockAudioDevice(device_);
}

void DeviceAudioSink::place(uint64_t voice, Heard heard) {
  SDL_LockAudioDevice(device_);
  sound_->place(voice, heard);
  SDL_UnlockAudioDevice(device_);
}

void DeviceAudioSink::stop(uint64_t voice) {
  SDL_LockAudioDevice(device_);
  sound_->stop(voice);
  SDL_UnlockAudioDevice(device_);
}

void DeviceAudioSink::scene_changed(const std::string& scene) {
  SDL_LockAudioDevice(device_);
  sound_->mixer().stop_loops();
  SDL_UnlockAudioDevice(device_);
  // One composition at a time: a scene left before its music was ready
  // still finishes (and is cached), then the new one starts.
  if (composing_.valid()) composing_.wait();
  auto compose = [sound = sound_.get(), scene] {
    return Beds{sound->music(scene), sound::GameSound::is_level(scene) ? sound->ambience(scene) : nullptr};
  };
#ifdef __EMSCRIPTEN__
  // The page's build without threads composes here (see off_thread.hpp).
  composing_ = run_off_thread<Beds>(compose);
#else
  composing_ = std::async(std::launch::async, compose);
#endif
  // The first scene is part of starting the game: its music is there from
  // its first frame.
  if (first_scene_) {
    first_scene_ = false;
    composing_.wait();
    take_beds();
  }
}

void DeviceAudioSink::take_beds() {
  // Polls without blocking; get() below leaves the future invalid, so a result is handed over once
  // and later frames return here.
  if (!composing_.valid() || composing_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  Beds beds = composing_.get();
  SDL_LockAudioDevice(device_);
  sound_->mixer().set_music(std::move(beds.music));
  sound_->mixer().set_ambience(std::move(beds.ambience));
  SDL_UnlockAudioDevice(device_);
}

void DeviceAudioSink::end_frame(const ProcessState& process, float) {
  take_beds();
  SDL_LockAudioDevice(device_);
  sound_->set_volumes(process);
  SDL_UnlockAudioDevice(device_);
}

}  // namespace ob
