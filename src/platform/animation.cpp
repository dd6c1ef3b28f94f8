/*
 * Keeps the clocks of two kinds of animation. AnimationRig is a state machine: bools choose a
 * state through choose(), play() forces one, and move_step() advances its time and sends the
 * messages of the events it passes, while part_poses() turns state and time into poses. ClipPlayer
 * only times a named clip and records what was played.
 */
#include "platform/animation.hpp"

#include "platform/animation_pose.hpp"
#include "platform/math.hpp"

namespace ob {

const AnimState* AnimationRig::find(const std::string& name) const {
  for (auto& s : states)
    if (s.name == name) return &s;
  return nullptr;
}

// A state entered by play() before this point is kept.
void AnimationRig::awake() {
  if (current_.empty()) choose();
}

void AnimationRig::enter(const std::string& name) {
  current_ = name;
  time_ = 0;
  spun_ = 0;
}

std::vector<PartPose> AnimationRig::part_poses() const {
  const AnimState* s = find(current_);
  return s ? pose_parts(*s, time_, spun_) : std::vector<PartPose>{};
}

// Replaying the current state restarts it. `played` keeps the last 64 names, while the counts
// cover all plays.
void AnimationRig::play(const std::string& state) {
  played.push_back(state);
  if (played.size() > 64) played.erase(played.begin());
  ++play_counts_[state];
  forced_ = true;
  enter(state);
}

int AnimationRig::play_count(const std::string& state) const {
  const int* n = play_counts_.find(state);
  return n ? *n : 0;
}

void AnimationRig::set_bool(const std::string& name, bool value) {
  bool* held = bools_.find(name);
  // Setting the same value again must change nothing, or a caller doing so repeatedly would cut
  // short a state forced by play().
  if (held && *held == value) return;
  if (held)
    *held = value;
  else
    bools_[name] = value;
  forced_ = false;
  choose();
}

bool AnimationRig::get_bool(const std::string& name) const {
  const bool* b = bools_.find(name);
  return b && *b;
}

// The first state in list order whose conditions all hold wins, and a bool that was not set counts
// as false. The state already current is not restarted.
void AnimationRig::choose() {
  for (auto& s : states) {
    if (s.when.empty()) continue;
    bool all = true;
    for (auto& [p, want] : s.when) all = all && get_bool(p) == want;
    if (all) {
      if (current_ != s.name) enter(s.name);
      return;
    }
  }
  if (current_ != default_state) enter(default_state);
}

void AnimationRig::move_step(float dt) {
  const AnimState* s = find(current_);
  if (!s || speed <= 0 || dt <= 0) return;
  const std::string state = current_;
  spun_ += dt * speed;
  float t0 = time_;
  // For a looping state of length 1 at time 0.75, a scaled step of 0.5 runs 0.75 to 1, then 0 to
  // 0.25, and time_ ends at 0.25.
  float remaining = dt * speed;
  // An event at time t fires when the state's time passes it (t0 < t <= t1);
  // a long frame runs several laps of a looping state.
  for (int lap = 0; lap < 64 && remaining > 0; ++lap) {
    const float t1 = math::min(t0 + remaining, s->length);
    for (auto& e : s->events)
      if (e.time > t0 && e.time <= t1) {
        object().send_message(e.message);
        if (current_ != state || !is_active_and_enabled()) return;  // the message changed the rig
      }
    remaining -= t1 - t0;
    if (t1 < s->length) {
      time_ = t1;
      return;
    }
    if (!s->loop) {
      time_ = s->length;
      if (forced_) {
        forced_ = false;
        choose();
      }
      return;
    }
    t0 = 0;
  }
  // Reached with t0 at 0, when the step ends exactly on the loop point or the laps run out. A
  // looping state of length 0 uses up no time, so only the lap limit ends it.
  time_ = t0;
}

void AnimationRig::reflect(Reflector<AnimationRig>& r) {
  r.field("states", &AnimationRig::states).field("default_state", &AnimationRig::default_state)
      .field("speed", &AnimationRig::speed).field("played", &AnimationRig::played)
      .property<std::string>(
          "current_state", [](const AnimationRig& a) { return a.current_state(); },
          [](AnimationRig& a, const std::string& s) { a.play(s); });
}

void ClipPlayer::awake() {
  if (play_automatically) play();
}

void ClipPlayer::play() { play(clip); }

void ClipPlayer::play(const std::string& name) {
  clip = name;
  playing_ = true;
  time_ = 0;
  ++play_count;
  history.push_back(name);
  if (history.size() > 64) history.erase(history.begin());
}

void ClipPlayer::move_step(float dt) {
  if (!playing_) return;
  float length = 1;
  // `lengths` runs parallel to `clips`; a clip without an entry lasts 1 second.
  for (size_t i = 0; i < clips.size(); ++i)
    if (clips[i] == clip && i < lengths.size()) length = lengths[i];
  time_ += dt;
  if (time_ >= length) playing_ = false;
}

void ClipPlayer::reflect(Reflector<ClipPlayer>& r) {
  r.field("clip", &ClipPlayer::clip).field("clips", &ClipPlayer::clips).field("lengths", &ClipPlayer::lengths)
      .field("play_automatically", &ClipPlayer::play_automatically).field("play_count", &ClipPlayer::play_count)
      .field("history", &ClipPlayer::history).op("Play", static_cast<void (ClipPlayer::*)()>(&ClipPlayer::play));
}

OB_REGISTER_COMPONENT(AnimationRig)
OB_REGISTER_COMPONENT(ClipPlayer)

}  // namespace ob
