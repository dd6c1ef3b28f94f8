// Audio sources as the sink hears them: each source is its own voice, far
// sources are quieter, sources that play when shown or while a rig runs,
// copies of templates, button clicks and scene changes.
#include "platform/audio.hpp"
#include "platform/listener.hpp"
#include "platform/ui.hpp"

#include "support/engine_fixture.hpp"

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace ob::test {
namespace {

// Remembers every call, and what is playing now per voice.
struct Ear final : AudioSink {
  // One row for a play, place or stop. A place is written down as "volume" and, like a stop,
  // carries no clip, so such rows can be told apart by voice alone. Rows are built by position:
  // the order of the fields must fit the lists in play(), place() and stop().
  struct Call {
    std::string what, clip;
    float volume = 0;
    bool loop = false;
    uint64_t voice = 0;
    float pan = 0;
  };
  std::vector<Call> calls;
  // Loops by voice. A one-shot is not entered, so an empty map means that no loop sounds and says
  // nothing of one-shots.
  std::map<uint64_t, std::string> playing;
  std::vector<std::string> scenes;
  void play(const std::string& clip, Heard heard, bool loop, uint64_t voice) override {
    calls.push_back({"play", clip, heard.volume, loop, voice, heard.pan});
    if (loop) playing[voice] = clip;
  }
  void place(uint64_t voice, Heard heard) override { calls.push_back({"volume", "", heard.volume, false, voice, heard.pan}); }
  void stop(uint64_t voice) override {
    calls.push_back({"stop", "", 0, false, voice});
    playing.erase(voice);
  }
  void scene_changed(const std::string& scene) override { scenes.push_back(scene); }
  int plays(const std::string& clip) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.what == "play" && c.clip == clip; }));
  }
};

// The camera shares x and y with near, far and flat, so their distances can be read off z: 5, 80
// and 80. machine, flash and body start inactive, so loading alone must not start their sounds;
// hum waits for the rig named in its run_with.
constexpr const char* kScene = R"({"objects": [
  {"id": "cam", "position": [0, 10, 0], "components": [{"type": "Camera"}]},
  {"id": "near", "position": [0, 10, 5], "components": [{"type": "AudioSource", "fields": {"clip": "dig", "spatial": true}}]},
  {"id": "far", "position": [0, 10, 80], "components": [{"type": "AudioSource", "fields": {"clip": "dig", "spatial": true}}]},
  {"id": "flat", "position": [0, 10, 80], "components": [{"type": "AudioSource", "fields": {"clip": "dig"}}]},
  {"id": "machine", "active": false, "components": [{"type": "AnimationRig", "fields": {"default_state": "Work",
     "states": [{"name": "Work"}]}}]},
  {"id": "hum", "parent": "machine", "components": [{"type": "AudioSource", "fields": {
     "clip": "machine_hum", "loop": true, "spatial": true, "run_with": "#machine/AnimationRig"}}]},
  {"id": "flash", "active": false, "components": [{"type": "AudioSource", "fields": {
     "clip": "turret_fire", "loop": true, "play_on_awake": true}}]},
  {"id": "body", "template": true, "active": false, "components": [{"type": "AudioSource", "fields": {
     "clip": "thief_death", "play_on_awake": true}}]},
  {"id": "button", "components": [{"type": "Button"}]},
  {"id": "dead_button", "components": [{"type": "Button", "fields": {"interactable": false}}]}
]})";

class AudioSourceTest : public EngineFixture {
 protected:
  // The sink has to be in place before the scene loads, or the scene's name would not reach it.
  // ear_ only borrows: ownership goes to the engine, so the pointer is taken before the move.
  void SetUp() override {
    auto ear = std::make_unique<Ear>();
    ear_ = ear.get();
    engine().set_audio_sink(std::move(ear));
    load_text(kScene, "sounds");
    frames(1);
  }
  AudioSource& source(const char* id) { return *obj(id).get<AudioSource>(); }
  Ear* ear_ = nullptr;
};

TEST_F(AudioSourceTest, FarSourcesAreQuieterAndFlatOnesAreNot) {
  source("near").play();
  source("far").play();
  source("flat").play();
  // Exactly three calls: loading the scene and running a frame made no sound, so the rows below
  // stand in the order of the plays above.
  ASSERT_EQ(ear_->calls.size(), 3u);
  EXPECT_FLOAT_EQ(ear_->calls[0].volume, 1) << "near the camera: full";
  EXPECT_NEAR(ear_->calls[1].volume, kFullVolumeDistance / 80, 1e-3) << "80 away";
  EXPECT_FLOAT_EQ(ear_->calls[2].volume, 1) << "not spatial: the same everywhere";
  EXPECT_NE(ear_->calls[0].voice, ear_->calls[1].voice) << "each source is its own voice";
  struct Case {
    float d, gain;
  };
  // Past kFullVolumeDistance the gain is that distance over d, so twice as far gives 1/2. With a
  // tolerance of 1e-5 a gain of 0 at 1e6 would fail: the sound is not cut off there.
  for (const Case& c : {Case{0, 1}, Case{kFullVolumeDistance, 1}, Case{2 * kFullVolumeDistance, 0.5f}, Case{1e6f, 2e-5f}})
    EXPECT_NEAR(distance_gain(c.d), c.gain, 1e-5) << c.d;
}

TEST_F(AudioSourceTest, SpatialSourcesArePannedByTheirPlaceOnScreenAndAttenuatedFromTheFocus) {
  // The camera looks straight down from 10 up: its focus is the ground below
  // it, the view's left is -x.
  obj("cam").set_world_rotation(glm::quat(glm::radians(glm::vec3(90, 0, 0))));
  struct Case {
    glm::vec3 at;
    float pan_min, pan_max, volume;
  };
  // At 4 to either side the pan leans by at least 0.2 and the volume is still full. At 400 to the
  // left the pan must stop at -kPanWidth, with 1e-4 of slack, while the volume falls to
  // kFullVolumeDistance / 400.
  const Case cases[] = {{{0, 0, 0}, -0.01f, 0.01f, 1},
                        {{-4, 0, 0}, -kPanWidth, -0.2f, 1},
                        {{4, 0, 0}, 0.2f, kPanWidth, 1},
                        {{-400, 0, 0}, -kPanWidth, -kPanWidth + 1e-4f, kFullVolumeDistance / 400}};
  for (const Case& c : cases) {
    obj("near").set_world_position(c.at);
    const Heard h = source("near").heard();
    EXPECT_GE(h.pan, c.pan_min) << c.at.x;
    EXPECT_LE(h.pan, c.pan_max) << c.at.x;
    EXPECT_NEAR(h.volume, c.volume, 1e-3) << c.at.x;
    const Heard flat = source("flat").heard();
    EXPECT_EQ(flat.pan, 0.f) << "not spatial: centred";
  }
}

TEST_F(AudioSourceTest, AMachineLoopRunsExactlyWhileItsRigRunsAndFollowsTheCamera) {
  // hum has no play_on_awake: the running rig starts it. Two frames run and one play is counted,
  // so a running loop is not started anew on each frame.
  obj("machine").set_active(true);
  frames(2);
  EXPECT_EQ(ear_->plays("machine_hum"), 1);
  EXPECT_EQ(ear_->playing.size(), 1u);
  auto& rig = *obj("machine").get<AnimationRig>();
  rig.speed = 0;  // out of oil: the animation stops, and the sound with it
  frames(2);
  EXPECT_TRUE(ear_->playing.empty());
  rig.speed = 1;
  frames(2);
  EXPECT_EQ(ear_->plays("machine_hum"), 2);
  // The camera flies off: the loop fades with distance, while it plays.
  obj("cam").set_world_position({0, 10, 200});
  frames(1);
  ASSERT_EQ(ear_->calls.back().what, "volume");
  EXPECT_LT(ear_->calls.back().volume, 0.15f);
  // Only the parent is hidden; hum itself is not touched, so its stop has to come through the
  // machine.
  obj("machine").set_active(false);
  frames(1);
  EXPECT_TRUE(ear_->playing.empty()) << "a hidden machine is silent";
}

TEST_F(AudioSourceTest, ShownObjectsPlayAndCopiesOfTemplatesAreVoicesOfTheirOwn) {
  // No frame runs between the switch and the check: the sound starts and stops within set_active
  // itself.
  obj("flash").set_active(true);
  EXPECT_EQ(ear_->plays("turret_fire"), 1);
  obj("flash").set_active(false);
  EXPECT_TRUE(ear_->playing.empty()) << "the shot loop ends with the flash";
  obj("flash").set_active(true);
  EXPECT_EQ(ear_->plays("turret_fire"), 2) << "and comes back with it";

  // The copies come from an inactive template and still sound at once, without a frame in between.
  // Stops and volume rows carry no clip, so the filter below gathers the voices of plays alone.
  world().instantiate(obj("body"), {1, 0, 1}, glm::quat(1, 0, 0, 0));
  world().instantiate(obj("body"), {2, 0, 1}, glm::quat(1, 0, 0, 0));
  std::set<uint64_t> voices;
  for (const auto& c : ear_->calls)
    if (c.clip == "thief_death") voices.insert(c.voice);
  EXPECT_EQ(ear_->plays("thief_death"), 2) << "a death sound for each body; none for the template";
  EXPECT_EQ(voices.size(), 2u);
}

TEST_F(AudioSourceTest, EveryAcceptedButtonPressClicks) {
  obj("button").get<Button>()->press();
  obj("button").get<Button>()->press();
  EXPECT_EQ(ear_->plays(kButtonClip), 2);
  obj("dead_button").get<Button>()->press();
  EXPECT_EQ(ear_->plays(kButtonClip), 2) << "a button that ignores the press makes no sound";
}

TEST_F(AudioSourceTest, TheSinkHearsOfEverySceneChange) {
  ASSERT_FALSE(ear_->scenes.empty());
  EXPECT_EQ(ear_->scenes.back(), "sounds");
  // The second load goes through the same engine and sink, so ear_ stays valid across scenes.
  load_text(kScene, "again");
  EXPECT_EQ(ear_->scenes.back(), "again");
}

}  // namespace
}  // namespace ob::test
