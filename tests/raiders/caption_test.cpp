// Captions for the sounds that carry meaning: a thief landing sounds the
// alarm, and the alarm's caption shows while the player's captions are on.
#include "platform/audio.hpp"
#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"

#include <gtest/gtest.h>

namespace ob {
namespace {

std::vector<std::string> captions_after_a_landing(bool captions_on) {
  EngineConfig config;
  config.scenes_dir = OREBASE_SOURCE_SCENES;
  MemoryStore store;
  Engine engine(config, store);
  engine.process().captions = captions_on;
  std::string error;
  EXPECT_TRUE(engine.load_scene("Level_1", &error)) << error;
  if (!engine.world()) return {};
  // The level's first raid may already be on its way: start from no captions and no thief.
  engine.frame(1.f / 60);
  GameObject* thief = engine.world()->find_id("thief_barrel");
  EXPECT_TRUE(thief);
  if (!thief) return {};
  thief->set_active(false);
  engine.process().get<SoundCaptions>().lines.clear();
  engine.frame(1.f / 60);
  // The thief lands: its object shows, and its alarm sounds.
  thief->set_active(true);
  engine.frame(1.f / 60);
  std::vector<std::string> out;
  for (const auto& l : engine.process().get<SoundCaptions>().shown(engine.world()->time().real_time))
    out.push_back(l.text);
  // A caption goes after a few seconds.
  for (int i = 0; i < 60 * 4; ++i) engine.frame(1.f / 60);
  EXPECT_TRUE(engine.process().get<SoundCaptions>().shown(engine.world()->time().real_time).empty());
  return out;
}

TEST(SoundCaptionsTest, AThiefLandingShowsTheAlarmsCaptionWhileCaptionsAreOn) {
  EXPECT_EQ(captions_after_a_landing(true), std::vector<std::string>{"Alarm: thieves are raiding the base"});
  EXPECT_TRUE(captions_after_a_landing(false).empty()) << "switched off in Settings";
}

}  // namespace
}  // namespace ob
