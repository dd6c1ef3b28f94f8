// The player's settings file: read with care (it is outside input), written
// whole, and never part of the game's save.
#include "platform/settings_file.hpp"

#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace ob {
namespace {

PlayerSettings volumes(float music, float effects) {
  PlayerSettings s;
  s.music_volume = music;
  s.effects_volume = effects;
  return s;
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps test processes that run at the same time out of each other's folder;
    // create_directories would accept an existing folder without an error.
    dir_ = std::filesystem::temp_directory_path() / ("orebase_settings_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
  }
  // remove_all deletes a symbolic link itself and not its target, so links that a test planted go
  // without harm to what they point at.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path file() const { return dir_ / "settings.json"; }
  // The stream is a temporary, closed at the end of the statement, so a load on the next line sees
  // the whole text.
  void write(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }
  std::filesystem::path dir_;
};

TEST_F(SettingsFileTest, WhatIsSavedIsReadBackAndNoFileMeansTheDefaults) {
  std::string warning;
  PlayerSettings none = load_player_settings(file(), &warning);
  EXPECT_FLOAT_EQ(none.music_volume, PlayerSettings{}.music_volume);
  EXPECT_FLOAT_EQ(none.effects_volume, PlayerSettings{}.effects_volume);
  EXPECT_TRUE(warning.empty()) << "a first start is not a problem";

  ASSERT_TRUE(save_player_settings(file(), volumes(0.25f, 0.5f)));
  const PlayerSettings back = load_player_settings(file(), &warning);
  EXPECT_FLOAT_EQ(back.music_volume, 0.25f);
  EXPECT_FLOAT_EQ(back.effects_volume, 0.5f);
  EXPECT_TRUE(warning.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "settings.json.new")) << "the temporary file is left behind";
}

TEST_F(SettingsFileTest, DamagedOrStrangeFilesGiveDefaultsWhereTheyAreWrong) {
  // The expected 0.7 and 1.0 are the default volumes written out, so a changed default must be
  // changed here too. A value of the wrong kind costs only its own key: "loud" leaves music at 0.7
  // while effects still becomes 0.4. A number out of range is pulled to the nearest limit without
  // a warning, 7 to 1.0 and -2 to 0.0.
  struct Case {
    const char* text;
    float music, effects;
    bool warns;
  };
  const Case cases[] = {
      {"", 0.7f, 1.0f, true},
      {"{\"music_volume\": 0.2", 0.7f, 1.0f, true},          // cut off
      {"[0.1, 0.2]", 0.7f, 1.0f, true},                      // not an object
      {"{\"music_volume\": \"loud\", \"effects_volume\": 0.4}", 0.7f, 0.4f, true},
      {"{\"music_volume\": 7, \"effects_volume\": -2}", 1.0f, 0.0f, false},  // clamped
      {"{\"music_volume\": 0.3, \"other\": true}", 0.3f, 1.0f, false},      // unknown keys ignored
      {"\x89PNG\r\n\x1a\n", 0.7f, 1.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write(c.text);
    std::string warning;
    const PlayerSettings s = load_player_settings(file(), &warning);
    EXPECT_FLOAT_EQ(s.music_volume, c.music);
    EXPECT_FLOAT_EQ(s.effects_volume, c.effects);
    EXPECT_EQ(!warning.empty(), c.warns) << warning;
  }
}

TEST_F(SettingsFileTest, AFailedWriteSaysSoAndKeepsTheOldFile) {
  ASSERT_TRUE(save_player_settings(file(), volumes(0.1f, 0.9f)));
  // A folder where the temporary file would go: the write cannot happen.
  std::filesystem::create_directories(dir_ / "settings.json.new");
  std::string error;
  EXPECT_FALSE(save_player_settings(file(), volumes(0.6f, 0.6f), &error));
  EXPECT_FALSE(error.empty());
  // Reading 0.1 and not 0.6 shows that the refused save left the earlier file in place.
  EXPECT_FLOAT_EQ(load_player_settings(file()).music_volume, 0.1f);
}

TEST_F(SettingsFileTest, TheDisplayAndInputSettingsRoundTripAndBadValuesKeepTheirDefaults) {
  PlayerSettings s;
  s.ui_scale = 1.5f;
  s.language = "de";
  s.captions = false;
  s.keys = {{"pan_left", {"J", "Left"}}, {"full_screen", {"F10"}}};
  ASSERT_TRUE(save_player_settings(file(), s));
  std::string warning;
  const PlayerSettings back = load_player_settings(file(), &warning);
  EXPECT_TRUE(warning.empty()) << warning;
  EXPECT_FLOAT_EQ(back.ui_scale, 1.5f);
  EXPECT_EQ(back.language, "de");
  EXPECT_FALSE(back.captions);
  EXPECT_EQ(back.keys, s.keys);

  // `keys` counts the actions that survive, not their keys. An action is kept or dropped as a
  // whole: ["J", 3] gives 0, not one action with the single key J.
  struct Case {
    const char* text;
    float scale;
    const char* language;
    bool captions;
    size_t keys;
    bool warns;
  };
  const Case cases[] = {
      {R"({"ui_scale": 9})", 2.0f, "", true, 0, false},       // clamped
      {R"({"ui_scale": 0.1})", 0.75f, "", true, 0, false},
      {R"({"ui_scale": "big"})", 1.0f, "", true, 0, true},
      {R"({"language": "../../etc"})", 1.0f, "", true, 0, true},  // names a file: letters only
      {R"({"language": "ES"})", 1.0f, "", true, 0, true},
      {R"({"language": 7, "captions": "no"})", 1.0f, "", true, 0, true},
      {R"({"keys": [1, 2]})", 1.0f, "", true, 0, true},
      {R"({"keys": {"pan_left": "J", "pan_right": ["K"]}})", 1.0f, "", true, 1, true},  // the good one stays
      {R"({"keys": {"pan_left": ["J", 3]}})", 1.0f, "", true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write(c.text);
    // The string is shared by all cases, so an earlier warning would otherwise count for a case
    // that expects none.
    warning.clear();
    const PlayerSettings r = load_player_settings(file(), &warning);
    EXPECT_FLOAT_EQ(r.ui_scale, c.scale);
    EXPECT_EQ(r.language, c.language);
    EXPECT_EQ(r.captions, c.captions);
    EXPECT_EQ(r.keys.size(), c.keys);
    EXPECT_EQ(!warning.empty(), c.warns) << warning;
  }
}

// What sits beside or in place of the file is never trusted: a link planted as the temporary
// file is not written through, and a FIFO, a device or an endless file gives the defaults with
// one warning instead of a hang or a read without end.
TEST_F(SettingsFileTest, APlantedLinkIsNotWrittenThrough) {
  const auto outside = dir_ / "outside.txt";
  std::ofstream(outside) << "precious";
  std::filesystem::create_symlink(outside, dir_ / "settings.json.new");
  ASSERT_TRUE(save_player_settings(file(), volumes(0.3f, 0.6f)));
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
  // symlink_status looks at the name itself. A plain is_regular_file(file()) would follow a link
  // and also pass if the save had moved the planted link onto settings.json.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file())));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir_ / "settings.json.new")));
  EXPECT_FLOAT_EQ(load_player_settings(file()).music_volume, 0.3f);

  // A leftover of a crash is replaced too.
  std::ofstream(dir_ / "settings.json.new") << "{\"music_volume\": 0.9";
  ASSERT_TRUE(save_player_settings(file(), volumes(0.4f, 0.6f)));
  EXPECT_FLOAT_EQ(load_player_settings(file()).music_volume, 0.4f);
}

// Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never ends, so a
// loader that simply opened and read the path would hang here instead of failing a check.
TEST_F(SettingsFileTest, WhatIsNoRegularFileOfItsSizeGivesTheDefaultsWithOneWarning) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> plant;
    const char* says;
  };
  const Case cases[] = {
      {"a FIFO", [](const auto& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }, "not a regular file"},
      {"a link to /dev/zero", [](const auto& f) { std::filesystem::create_symlink("/dev/zero", f); },
       "not a regular file"},
      {"a folder", [](const auto& f) { std::filesystem::create_directory(f); }, "folder"},
      {"a file too large", [](const auto& f) { std::ofstream(f) << std::string(kMaxSettingsBytes + 1, ' '); },
       "larger than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case planted, since mkfifo and create_symlink fail on a name that
    // is taken. It must be remove_all because one case leaves a folder.
    std::filesystem::remove_all(file());
    c.plant(file());
    std::string warning;
    const PlayerSettings s = load_player_settings(file(), &warning);
    EXPECT_FLOAT_EQ(s.music_volume, PlayerSettings{}.music_volume);
    EXPECT_FLOAT_EQ(s.effects_volume, PlayerSettings{}.effects_volume);
    EXPECT_NE(warning.find(file().string()), std::string::npos) << warning;
    EXPECT_NE(warning.find(c.says), std::string::npos) << warning;
  }
  // A file just within the limit is read.
  std::filesystem::remove_all(file());
  std::string text = "{\"music_volume\": 0.5}";
  // JSON allows spaces after the value, so the padded text stays valid at exactly
  // kMaxSettingsBytes. With the case of one byte more above, this pins the limit from both sides.
  text.resize(kMaxSettingsBytes, ' ');
  write(text);
  std::string warning;
  EXPECT_FLOAT_EQ(load_player_settings(file(), &warning).music_volume, 0.5f);
  EXPECT_EQ(warning, "");
}

TEST_F(SettingsFileTest, TheEngineStartsWithTheFileAndSavesIntoItNotIntoTheSave) {
  save_player_settings(file(), volumes(0.2f, 0.4f));
  MemoryStore store;
  EngineConfig c;
  c.data_dir = dir_;
  {
    // The inner block destroys the engine before the checks below, so the file and the store are
    // examined after its shutdown as well.
    Engine engine(c, store);
    EXPECT_FLOAT_EQ(engine.process().music_volume, 0.2f);
    EXPECT_FLOAT_EQ(engine.process().effects_volume, 0.4f);
    engine.process().music_volume = 0.9f;
    engine.save_settings();
  }
  EXPECT_FLOAT_EQ(load_player_settings(file()).music_volume, 0.9f);
  EXPECT_TRUE(store.entries().empty()) << "volumes went into the game's save";

  // Without a data directory nothing is read or written.
  Engine memory(EngineConfig{}, store);
  // The file in dir_ holds 0.9 by now, so getting the default shows that this engine did not pick
  // it up.
  EXPECT_FLOAT_EQ(memory.process().music_volume, PlayerSettings{}.music_volume);
  memory.save_settings();
}

}  // namespace
}  // namespace ob
