#include "app/audio_device.hpp"

namespace ob {

std::unique_ptr<DeviceAudioSink> DeviceAudioSink::open(ProcessState& process, std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<DeviceAudioSink> sink(new DeviceAudioSink(process));
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 1024;
  want.callback = &DeviceAudioSink::callback;
  want.userdata = sink.get();
  sink->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!sink->device_) {
    *error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  sink->rate_ = have.freq;
  sink->update();
  SDL_PauseAudioDevice(sink->device_, 0);
  return sink;
}

DeviceAudioSink::~DeviceAudioSink() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void DeviceAudioSink::callback(void* self, Uint8* stream, int bytes) {
  auto* sink = static_cast<DeviceAudioSink*>(self);
  sink->mixer_.mix(reinterpret_cast<float*>(stream), static_cast<size_t>(bytes) / sizeof(float));
}

Samples DeviceAudioSink::clip_samples(const std::string& clip) {
  auto it = clips_.find(clip);
  if (it == clips_.end())
    it = clips_.emplace(clip, std::make_shared<const std::vector<float>>(synthesize_clip(clip, rate_))).first;
  return it->second;
}

void DeviceAudioSink::play(const std::string& clip, float volume, bool loop) {
  // Sources hand over their volume already times the listener volume; the
  // mixer applies the listener volume itself so that unmuting reaches loops
  // that are still playing.
  const float listener = process_.listener_volume;
  if (listener <= 0 && !loop) return;  // a one-shot while muted is never heard
  const float own = listener > 0 ? volume / listener : 1.f;
  Samples s = clip_samples(clip);
  SDL_LockAudioDevice(device_);
  mixer_.play(std::move(s), clip, own, loop);
  SDL_UnlockAudioDevice(device_);
}

void DeviceAudioSink::stop(const std::string& clip) {
  SDL_LockAudioDevice(device_);
  mixer_.stop(clip);
  SDL_UnlockAudioDevice(device_);
}

void DeviceAudioSink::update() {
  const float g = std::max(0.f, process_.listener_volume);
  if (g == gain_) return;
  gain_ = g;
  SDL_LockAudioDevice(device_);
  mixer_.set_gain(g);
  SDL_UnlockAudioDevice(device_);
}

}  // namespace ob
