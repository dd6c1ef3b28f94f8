/*
 * Keeps the playing state, counts, history and captions of sound sources, and forwards their
 * sounds to the engine's audio when the world has an engine. Both ways of playing go through
 * record, but only play uses the source's own voice, so stop and place act on that sound and not
 * on one-shots. update ties a source to its rig and keeps a spatial loop placed.
 */
#include "platform/audio.hpp"

#include "platform/engine.hpp"
#include "platform/listener.hpp"
#include "platform/math.hpp"

namespace ob {

void AudioSource::awake() { voice_ = new_voice(); }

void AudioSource::on_enable() {
  if (play_on_awake && !run_with) play();
}

// Only a loop is stopped here; a sound that plays once gets no stop call.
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
  // The caption belongs to the source's own clip, so a one-shot of another clip enters the history
  // but shows no line.
  if (caption.empty() || c != clip || !process.captions) return;
  auto& lines = process.get<SoundCaptions>().lines;
  // Taking out the same text first keeps a repeat from pushing out another line: with A, B and C
  // shown, hearing B again gives A, C, B.
  std::erase_if(lines, [&](const SoundCaptions::Line& l) { return l.text == caption; });
  constexpr size_t kMaxLines = 3;
  if (lines.size() >= kMaxLines) lines.erase(lines.begin());
  lines.push_back({caption, world().time().real_time + SoundCaptions::kShownSeconds});
}

Heard AudioSource::heard() const {
  if (!spatial) return {volume, 0};
  return heard_at(world(), object().world_position(), volume);
}

void AudioSource::play() {
  // play may come before awake has given a voice, and voice 0 would mark the sound as a one-shot.
  if (voice_ == 0) voice_ = new_voice();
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
    // A loop already playing is left alone, so it does not restart each frame; a sound playing
    // once is replaced by the loop.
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
    // Compares with the last placement sent, not the last frame's, so slow drift still adds up to
    // an update. From volume 0.50, 0.505 sends nothing and 0.52 does.
    if (math::abs(h.volume - sent_.volume) > 0.01f || math::abs(h.pan - sent_.pan) > 0.02f) {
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
