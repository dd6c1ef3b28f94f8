// The languages: how a catalogue translates what the game shows, and that the
// shipped catalogues hold every text a player can read, written out.
#include "platform/catalogue.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace ob {
namespace {

using Json = nlohmann::json;

const std::filesystem::path kTop = std::filesystem::path(OREBASE_SOURCE_SCENES).parent_path();
// A language added here needs its file in lang/ and a row in kSameInLanguage, which is read with
// at() and throws on a missing key.
const char* kLanguages[] = {"de", "es"};

std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Goes through a real file, so the tests meet the entries as load() keeps them. EXPECT is used
// since ASSERT needs a function that returns void; a failed load is reported and the catalogue
// handed back as it is.
Catalogue catalogue_of(const Json& entries) {
  test::TempDir dir;
  const auto file = dir.write("xx.json", entries.dump());
  Catalogue c;
  std::string error;
  EXPECT_TRUE(c.load(file, &error)) << error;
  return c;
}

TEST(CatalogueTest, TextsAreTranslatedWholeOrByTheirPartsAndTheRestStaysAsItIs) {
  const Catalogue c = catalogue_of({{"Settings", "Einstellungen"},
                                    {"SPEED x1", "TEMPO x1"},
                                    {"Reward in # s", "Belohnung in # s"},
                                    {"/ # sec", "/ # s"},
                                    {"Next: ", "Als Nächstes: "},
                                    {"Solar battery", "Solarbatterie"},
                                    {"crystal", "Kristall"},
                                    {"Untranslated", ""}});
  struct Case {
    const char* english;
    const char* shown;
  };
  // How the parts work: "Reward in 12 s" finds the entry "Reward in # s", and the 12 goes back
  // where the # stands; 2.5 counts as one number. In "Next: Solar battery" the entry "Next: "
  // covers the beginning and the rest is translated on its own, so an unknown rest stays English
  // behind a translated beginning.
  const Case cases[] = {
      {"Settings", "Einstellungen"},
      {"SPEED x1", "TEMPO x1"},                      // exact before numbers
      {"Reward in 12 s", "Belohnung in 12 s"},        // numbers kept in their places
      {"/ 2.5 sec", "/ 2.5 s"},
      {"Next: Solar battery", "Als Nächstes: Solarbatterie"},
      {"Next: something new", "Als Nächstes: something new"},
      {"crystal 3/15", "Kristall 3/15"},              // a word and its count
      {"0 / 10", "0 / 10"},                           // figures only
      {"Untranslated", "Untranslated"},               // an empty entry is no entry
      {"Not in the catalogue", "Not in the catalogue"},
      {"", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(c.translate(k.english), k.shown) << k.english;
  EXPECT_EQ(Catalogue().translate("Settings"), "Settings") << "English shows the texts as they are";
}

TEST(CatalogueTest, ABrokenCatalogueIsRefusedWithItsReason) {
  test::TempDir dir;
  struct Case {
    const char* text;
    bool loads;
  };
  // The last case loads and still gives a reason: 7 is no text, so that entry is reported while
  // "Buy" works. The return value tells whether the catalogue can be used; an error text alone
  // does not mean failure.
  const Case cases[] = {{"", false}, {"[\"Settings\"]", false}, {"{\"Settings\": 7, \"Buy\": \"Kaufen\"}", true}};
  for (const Case& k : cases) {
    const auto file = dir.write("bad.json", k.text);
    Catalogue c;
    std::string error;
    EXPECT_EQ(c.load(file, &error), k.loads) << k.text;
    EXPECT_FALSE(error.empty()) << k.text;
    if (k.loads) {
      EXPECT_EQ(c.translate("Buy"), "Kaufen") << "the good entries are used";
    }
  }
  Catalogue none;
  std::string error;
  EXPECT_FALSE(none.load(dir / "missing.json", &error));
  EXPECT_EQ(none.translate("Buy"), "Buy");
}

TEST(CatalogueTest, TheSystemLocaleNamesTheLanguage) {
  struct Case {
    const char* lc_all;
    const char* lang;
    const char* expected;
  };
  // An empty LC_ALL counts as unset and LANG decides; a filled one wins, so es_ES beats en_GB. C,
  // POSIX, nothing at all and a value that is no language code give en.
  const Case cases[] = {{"", "de_DE.UTF-8", "de"}, {"es_ES.UTF-8", "en_GB.UTF-8", "es"}, {"", "C.UTF-8", "en"},
                        {"", "POSIX", "en"},        {"", "", "en"},                    {"", "../../x", "en"}};
  const char* saved_all = std::getenv("LC_ALL");
  const char* saved_msg = std::getenv("LC_MESSAGES");
  const char* saved_lang = std::getenv("LANG");
  // The texts are copied because a later setenv may change what getenv's pointers point at. The
  // pointers then serve only as a sign of whether the variable was set.
  const std::string keep_all = saved_all ? saved_all : "", keep_msg = saved_msg ? saved_msg : "",
                    keep_lang = saved_lang ? saved_lang : "";
  // A value from the machine running the test could otherwise decide the cases.
  unsetenv("LC_MESSAGES");
  for (const Case& k : cases) {
    setenv("LC_ALL", k.lc_all, 1);
    setenv("LANG", k.lang, 1);
    EXPECT_EQ(system_language(), k.expected) << k.lc_all << " / " << k.lang;
  }
  // A variable that was not set is removed, not set to an empty text, so later tests in this
  // process find the environment as it was.
  auto restore = [](const char* name, const char* was, const std::string& value) {
    if (was) setenv(name, value.c_str(), 1); else unsetenv(name);
  };
  restore("LC_ALL", saved_all, keep_all);
  restore("LC_MESSAGES", saved_msg, keep_msg);
  restore("LANG", saved_lang, keep_lang);
}

// What a player can read: the scenes' labels, buttons and input hints, the
// text fields of the game's components, and the code's ui_text literals. The
// rules match tools/make_catalogue.py, which adds new texts to the catalogues.
bool is_text(const std::string& field, const std::string& v) {
  // Keyed by component type and field name. These fields are passed over whatever they hold, so a
  // field whose value is shown to the player must not be listed.
  static const std::set<std::string> kNotText = {
      "AnimationRig.default_state", "ClipPlayer.clip", "ClipPlayer.clips", "Modul_Sphere.Message",
      "BuyedCheck.Red", "BuyedCheck.Black", "PlayerOptions.Languages", "PlayerOptions.Language_Names",
      "PlayerOptions.Key_Actions", "Button.pad_button", "Crystal_Drone.Dig", "Crystal_Drone.Run",
      "GoldDrone.Dig", "GoldDrone.Run"};
  // kIdentifier needs a digit or an underscore among lower-case letters: "machine_hum" is left
  // out, while "crystal" stays a text. kCount takes figures with their signs, such as "0 / 10".
  static const std::regex kIdentifier("^[a-z0-9]*[_0-9][a-z0-9_]*$"), kCount("^[0-9 /:.x%+-]*$");
  if (v.find_first_not_of(" \t") == std::string::npos || v[0] == '#' || kNotText.count(field)) return false;
  const std::string name = field.substr(field.find('.') + 1);
  if (name == "sprite" || name == "clip" || name == "model" || field.find("cursor") != std::string::npos) return false;
  return !std::regex_match(v, kIdentifier) && !std::regex_match(v, kCount);
}

// Gathers from the scenes first and then from the sources. emplace keeps the first place a text
// was seen, so a text used in many scenes is reported once, with one of them.
std::map<std::string, std::string> player_texts() {
  std::map<std::string, std::string> found;  // text -> where it was seen
  std::set<std::string> scene_names;  // a scene's name is what the game loads, not a word
  for (const auto& entry : std::filesystem::directory_iterator(kTop / "scenes"))
    if (entry.path().extension() == ".json") scene_names.insert(entry.path().stem().string());
  for (const auto& entry : std::filesystem::directory_iterator(kTop / "scenes")) {
    if (entry.path().extension() != ".json") continue;
    const Json scene = Json::parse(read(entry.path()), nullptr, false);
    const Json& objects = scene.is_object() ? scene["objects"] : scene;
    for (const Json& o : objects)
      for (const Json& c : o.value("components", Json::array())) {
        // Needs a name of its own: items() refers to the object it is called on, and a temporary
        // would be gone while the loop runs.
        const Json fields = c.value("fields", Json::object());
        for (const auto& [name, value] : fields.items()) {
          const std::string field = c["type"].get<std::string>() + "." + name;
          // A single value is wrapped in a list of one, so lists of texts and plain texts take the
          // same path.
          for (const Json& v : value.is_array() ? value : Json::array({value}))
            if (v.is_string() && is_text(field, v.get<std::string>()) && !scene_names.count(v.get<std::string>()))
              found.emplace(v.get<std::string>(), entry.path().filename().string() + " " + o["id"].get<std::string>());
        }
      }
  }
  // Group 1 is the text between the quotes, escapes included. The literal must fill the
  // parentheses: ui_text of a variable or of a joined text is not found.
  const std::regex marked(R"re(ui_text\("((?:[^"\\]|\\.)*)"\))re");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kTop / "src")) {
    const auto ext = entry.path().extension();
    if ((ext != ".cpp" && ext != ".hpp") || entry.path().filename() == "catalogue.hpp") continue;
    const std::string code = read(entry.path());
    for (auto it = std::sregex_iterator(code.begin(), code.end(), marked); it != std::sregex_iterator(); ++it) {
      std::string t = (*it)[1];
      // Ends because each pass makes the text one character shorter.
      for (size_t at; (at = t.find("\\'")) != std::string::npos;) t.replace(at, 2, "'");
      found.emplace(t, entry.path().filename().string());
    }
  }
  return found;
}

// Names and figures, and words spelled the same in that language.
const std::map<std::string, std::set<std::string>> kSameInLanguage = {
    {"de", {"OREBASE", "X", "OK", "Gold", "Station", "Meteor", "System", "+1 / s", "100 Gold", "Astronaut"}},
    {"es", {"OREBASE", "X", "Base", "+1 / s", " min", " / min"}},
};

TEST(ShippedCatalogues, EveryTextAPlayerReadsIsTranslatedInEveryLanguage) {
  const auto texts = player_texts();
  // The scenes and the code both speak: a check that finds nothing is broken.
  ASSERT_GT(texts.size(), 150u);
  ASSERT_TRUE(texts.count("Settings") && texts.count("SPEED x1")) << "the scenes' and the code's texts are found";
  for (const char* lang : kLanguages) {
    SCOPED_TRACE(lang);
    Catalogue c;
    std::string error;
    ASSERT_TRUE(c.load(kTop / "lang" / (std::string(lang) + ".json"), &error)) << error;
    // load() may succeed and still report entries it could not use, so a shipped catalogue must
    // leave the error empty too.
    EXPECT_TRUE(error.empty()) << error;
    const auto& same = kSameInLanguage.at(lang);
    for (const auto& [english, where] : texts) {
      if (!c.has(english)) {
        ADD_FAILURE() << "\"" << english << "\" (" << where << ") has no entry: run tools/make_catalogue.py and "
                      << "translate it in lang/" << lang << ".json";
        // Goes on to the next text, as at() below throws for a missing key.
        continue;
      }
      const std::string& shown = c.entries().at(english);
      if (shown == english && !same.count(english))
        ADD_FAILURE() << "\"" << english << "\" is left in English in lang/" << lang << ".json";
      // Numbers stand where the English has them.
      EXPECT_EQ(std::count(shown.begin(), shown.end(), '#'), std::count(english.begin(), english.end(), '#'))
          << english << " -> " << shown;
    }
  }
}

}  // namespace
}  // namespace ob
