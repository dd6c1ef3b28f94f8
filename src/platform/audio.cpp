#include "platform/audio.hpp"

#include "platform/engine.hpp"

namespace ob {

void AudioSource::awake() {
  if (play_on_awake) play();
}

void AudioSource::record(const std::string& c) {
  history.push_back(c);
  if (history.size() > 64) history.erase(history.begin());
}

void AudioSource::play() {
  ++play_count;
  playing_ = true;
  record(clip);
  if (Engine* e = world().engine()) e->audio().play(clip, volume * e->process().listener_volume, loop);
}

void AudioSource::play_one_shot(const std::string& c) {
  ++one_shot_count;
  record(c);
  if (Engine* e = world().engine()) e->audio().play(c, volume * e->process().listener_volume, false);
}

void AudioSource::stop() {
  if (!playing_) return;
  playing_ = false;
  if (Engine* e = world().engine()) e->audio().stop(clip);
}

void AudioSource::reflect(Reflector<AudioSource>& r) {
  r.field("clip", &AudioSource::clip).field("volume", &AudioSource::volume).field("loop", &AudioSource::loop)
      .field("play_on_awake", &AudioSource::play_on_awake).field("play_count", &AudioSource::play_count)
      .field("one_shot_count", &AudioSource::one_shot_count).field("history", &AudioSource::history)
      .op("Play", &AudioSource::play).op("Stop", &AudioSource::stop);
}

OB_REGISTER_COMPONENT(AudioSource)

}  // namespace ob
