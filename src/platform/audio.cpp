/*
 * Turns a component's play and stop requests into calls on the engine's audio, scaled by distance
 * to the main camera. Each source has a voice number that lets stop() and update() reach the sound
 * play() started. Counts and history are kept even when the world has no engine.
 */
#include "platform/audio.hpp"

#include "platform/camera.hpp"
#include "platform/engine.hpp"

#include <atomic>
#include <cmath>

namespace ob {

namespace {
uint64_t next_voice() {
  // Numbers start at 1, so 0 can mean no voice.
  static std::atomic<uint64_t> n{0};
  return ++n;
}
}  // namespace

float distance_gain(float distance) {
  // Full volume up to the limit, then falling off: twice the limit gives 0.5. Written negated so
  // that NaN also yields 1.
  if (!(distance > kFullVolumeDistance)) return 1;
  return kFullVolumeDistance / distance;
}

void AudioSource::awake() { voice_ = next_voice(); }

void AudioSource::on_enable() {
  // A source tied to run_with is started by update() instead.
  if (play_on_awake && !run_with) play();
}

void AudioSource::on_disable() {
  // Only loops are cut off; a sound that plays once is left to finish.
  if (playing_ && loop) stop();
}

void AudioSource::record(const std::string& c) {
  history.push_back(c);
  if (history.size() > 64) history.erase(history.begin());
}

float AudioSource::heard_volume() const {
  if (!spatial) return volume;
  const Camera* cam = main_camera(world());
  if (!cam) return volume;
  return volume * distance_gain(glm::length(object().world_position() - cam->object().world_position()));
}

void AudioSource::play() {
  // play() may come before awake() has given a voice.
  if (voice_ == 0) voice_ = next_voice();
  ++play_count;
  playing_ = true;
  record(clip);
  sent_volume_ = heard_volume();
  if (Engine* e = world().engine()) e->audio().play(clip, sent_volume_, loop, voice_);
}

void AudioSource::play_one_shot(const std::string& c) {
  ++one_shot_count;
  record(c);
  // Voice 0 belongs to no source, so stop() cannot end this sound and its volume is not updated
  // later.
  if (Engine* e = world().engine()) e->audio().play(c, heard_volume(), false, 0);
}

void AudioSource::stop() {
  if (!playing_) return;
  playing_ = false;
  if (Engine* e = world().engine()) e->audio().stop(voice_);
}

void AudioSource::update() {
  if (run_with) {
    const bool running = run_with->is_active_and_enabled() && run_with->speed > 0;
    // Starts only when no loop is playing already, or the sound would restart every frame.
    if (running && !(playing_ && loop)) {
      loop = true;
      play();
    } else if (!running && playing_) {
      stop();
    }
  }
  // A loop follows the camera and its own moves.
  if (playing_ && loop && spatial) {
    const float v = heard_volume();
    // Compared with the last volume sent, so slow drift adds up: after 0.50, 0.495 sends nothing
    // but 0.485 does.
    if (std::abs(v - sent_volume_) > 0.01f) {
      sent_volume_ = v;
      if (Engine* e = world().engine()) e->audio().set_volume(voice_, v);
    }
  }
}

void AudioSource::reflect(Reflector<AudioSource>& r) {
  r.field("clip", &AudioSource::clip).field("volume", &AudioSource::volume).field("loop", &AudioSource::loop)
      .field("play_on_awake", &AudioSource::play_on_awake).field("spatial", &AudioSource::spatial)
      .field("run_with", &AudioSource::run_with).field("play_count", &AudioSource::play_count)
      .field("one_shot_count", &AudioSource::one_shot_count).field("history", &AudioSource::history)
      .op("Play", &AudioSource::play).op("Stop", &AudioSource::stop);
}

OB_REGISTER_COMPONENT(AudioSource)

}  // namespace ob
