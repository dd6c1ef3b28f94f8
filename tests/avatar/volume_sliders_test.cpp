// The music and effects sliders of the settings panel: they set the volumes
// the sound plays at and keep them in the player's settings file, so that the
// next start begins with them; the game's save is untouched.
#include "platform/engine_setup.hpp"
#include "platform/settings_file.hpp"
#include "platform/stores.hpp"
#include "platform/ui.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace ob {
namespace {

struct Game {
  MemoryStore& store;
  std::unique_ptr<Engine> engine;
  Game(MemoryStore& s, const std::filesystem::path& dir) : store(s) {
    EngineConfig c;
    c.scenes_dir = OREBASE_SOURCE_SCENES;
    c.data_dir = dir;
    c.network = true;
    engine = std::make_unique<Engine>(c, store);
    std::string error;
    EXPECT_TRUE(engine->load_scene("Level_1", &error)) << error;
    engine->frame();
  }
  Slider& slider(const char* id) { return *engine->world()->find_id(id)->get<Slider>(); }
};

TEST(VolumeSliders, SetTheVolumesAndKeepThemForTheNextStart) {
  const auto dir = std::filesystem::temp_directory_path() / ("orebase_sliders_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  MemoryStore store;
  {
    Game g(store, dir);
    EXPECT_FLOAT_EQ(g.slider("music_slider").value, g.engine->process().music_volume) << "the slider shows the volume";
    const auto keys_before = store.entries();
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.json")) << "nothing changed, nothing written";
    g.slider("music_slider").set_value(0.2f);
    g.slider("effects_slider").set_value(0.6f);
    EXPECT_FLOAT_EQ(g.engine->process().music_volume, 0.2f);
    EXPECT_FLOAT_EQ(g.engine->process().effects_volume, 0.6f);
    EXPECT_EQ(store.entries(), keys_before) << "the volumes went into the game's save";
  }
  const PlayerSettings kept = load_player_settings(dir / "settings.json");
  EXPECT_FLOAT_EQ(kept.music_volume, 0.2f);
  EXPECT_FLOAT_EQ(kept.effects_volume, 0.6f);
  {
    MemoryStore fresh;
    Game g(fresh, dir);
    EXPECT_FLOAT_EQ(g.engine->process().music_volume, 0.2f);
    EXPECT_FLOAT_EQ(g.slider("music_slider").value, 0.2f);
    EXPECT_FLOAT_EQ(g.slider("effects_slider").value, 0.6f);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ob
