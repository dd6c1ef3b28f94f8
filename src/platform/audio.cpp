#include "platform/audio.hpp"

#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/math.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <glm/vec2.hpp>

namespace ob {

namespace {
uint64_t next_voice() {
  static std::atomic<uint64_t> n{0};
  return ++n;
}
}  // namespace

float distance_gain(float distance) {
  if (!(distance > kFullVolumeDistance)) return 1;
  return kFullVolumeDistance / distance;
}

void AudioSource::awake() { voice_ = next_voice(); }

void AudioSource::on_enable() {
  if (play_on_awake && !run_with) play();
}

void AudioSource::on_disable() {
  if (playing_ && loop) stop();
}

const std::vector<SoundCaptions::Line>& SoundCaptions::shown(double now) {
  std::erase_if(lines, [now](const Line& l) { return l.until <= now; });
  return lines;
}

void AudioSource::record(const std::string& c) {
  history.push_back(c);
  if (history.size() > 64) history.erase(history.begin());
  ProcessState& process = world().process();
  if (caption.empty() || c != clip || !process.captions) return;
  auto& lines = process.get<SoundCaptions>().lines;
  std::erase_if(lines, [&](const SoundCaptions::Line& l) { return l.text == caption; });
  constexpr size_t kMaxLines = 3;
  if (lines.size() >= kMaxLines) lines.erase(lines.begin());
  lines.push_back({caption, world().time().real_time + SoundCaptions::kShownSeconds});
}

Heard AudioSource::heard() const {
  if (!spatial) return {volume, 0};
  const Camera* cam = main_camera(world());
  if (!cam) return {volume, 0};
  const glm::vec3 p = object().world_position();
  // The focus is where the middle of the view meets the source's height; a
  // camera that looks at no ground (level or upwards) is its own focus.
  const Ray centre = cam->screen_ray(cam->viewport() * 0.5f);
  glm::vec3 focus = cam->object().world_position();
  if (centre.direction.y < -0.05f) {
    const float t = (p.y - centre.origin.y) / centre.direction.y;
    if (t > 0 && t < 1000) focus = centre.origin + t * centre.direction;
  }
  Heard h{volume * distance_gain(math::length(p - focus)), 0};
  const glm::vec3 s = cam->world_to_screen(p);
  const float width = cam->viewport().x;
  if (s.z > 0 && width > 0) h.pan = std::clamp(s.x / width * 2 - 1, -1.f, 1.f) * kPanWidth;
  return h;
}

void AudioSource::play() {
  if (voice_ == 0) voice_ = next_voice();
  ++play_count;
  playing_ = true;
  record(clip);
  sent_ = heard();
  if (Engine* e = world().engine()) e->audio().play(clip, sent_, loop, voice_);
}

void AudioSource::play_one_shot(const std::string& c) {
  ++one_shot_count;
  record(c);
  if (Engine* e = world().engine()) e->audio().play(c, heard(), false, 0);
}

void AudioSource::stop() {
  if (!playing_) return;
  playing_ = false;
  if (Engine* e = world().engine()) e->audio().stop(voice_);
}

void AudioSource::update() {
  if (run_with) {
    const bool running = run_with->is_active_and_enabled() && run_with->speed > 0;
    if (running && !(playing_ && loop)) {
      loop = true;
      play();
    } else if (!running && playing_) {
      stop();
    }
  }
  // A loop follows the camera and its own moves.
  if (playing_ && loop && spatial) {
    const Heard h = heard();
    if (std::abs(h.volume - sent_.volume) > 0.01f || std::abs(h.pan - sent_.pan) > 0.02f) {
      sent_ = h;
      if (Engine* e = world().engine()) e->audio().place(voice_, h);
    }
  }
}

void AudioSource::reflect(Reflector<AudioSource>& r) {
  r.field("clip", &AudioSource::clip).field("volume", &AudioSource::volume).field("loop", &AudioSource::loop)
      .field("play_on_awake", &AudioSource::play_on_awake).field("spatial", &AudioSource::spatial)
      .field("run_with", &AudioSource::run_with).field("play_count", &AudioSource::play_count)
      .field("one_shot_count", &AudioSource::one_shot_count).field("history", &AudioSource::history)
      .field("caption", &AudioSource::caption)
      .op("Play", &AudioSource::play).op("Stop", &AudioSource::stop);
}

OB_REGISTER_COMPONENT(AudioSource)

}  // namespace ob
