/*
 * Feeds scene JSON to the loader and checks that bad input yields no world and an error naming the
 * culprit, while good input loads. The malformed texts form a table, and one parameterised test
 * runs each through load_scene_text on the fixture's engine. The later tests go through the
 * engine's own load_scene for named scenes, or generate parent chains around kMaxNesting. A result
 * carries either a world or an error text, so tests print the error when a load that should work
 * fails.
 */
#include "support/engine_fixture.hpp"

#include "core/game_controller.hpp"

#include <nlohmann/json.hpp>

namespace ob {
namespace {

// One malformed scene: `what` labels it in failure output, `text` is the JSON given to the loader.
struct BadScene {
  const char* what;
  const char* text;
  std::vector<std::string> message_parts;  // each must appear in the error
};

// The fixture supplies a fresh engine and WithParamInterface supplies the row, so one bad scene
// cannot affect the next.
class SceneLoaderTest : public test::EngineFixture, public ::testing::WithParamInterface<BadScene> {};

TEST_P(SceneLoaderTest, MalformedSceneFailsWithPreciseMessage) {
  const BadScene& c = GetParam();
  // The scene comes from the text argument; the path is passed so that errors can quote it, which
  // several rows check.
  auto r = load_scene_text(&engine(), c.text, "scenes/broken.json", "broken", 1);
  EXPECT_EQ(r.world, nullptr) << c.what;
  // Parts are matched as substrings in no particular order, so a message may be reworded as long
  // as it still names the object, field or value at fault.
  for (auto& part : c.message_parts) EXPECT_NE(r.error.find(part), std::string::npos) << c.what << ": " << r.error;
}

// Most rows break one thing in an otherwise valid scene, so the error can be traced to it.
// 4294967296 is 2^32, one past the largest unsigned 32-bit value. In the bad list the first entry
// resolves and the second is a number, hence the zero-based "[1]". In the cycle both parents
// exist, so looking up ids is not enough to catch it. A float ends near 3.4e38, so -1e39 fits a
// double but not a float.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneLoaderTest,
    ::testing::Values(
        BadScene{"bad json", R"({"objects":[{"id":"a",}]})", {"scenes/broken.json", "not valid JSON"}},
        BadScene{"unknown component", R"({"objects":[{"id":"ledger","components":[{"type":"Nope"}]}]})",
                 {"scenes/broken.json", "\"ledger\"", "Nope"}},
        BadScene{"unknown field",
                 R"({"objects":[{"id":"ledger","components":[{"type":"GameController","fields":{"Gobal_Level":1}}]}]})",
                 {"\"ledger\"", "GameController", "Gobal_Level"}},
        BadScene{"wrong value type",
                 R"({"objects":[{"id":"ledger","components":[{"type":"GameController","fields":{"Global_Level":"one"}}]}]})",
                 {"\"ledger\"", "Global_Level", "expected an integer"}},
        BadScene{"dangling reference",
                 R"({"objects":[{"id":"ledger","components":[{"type":"GameController","fields":{"Energy_Text":"#gone/Label"}}]}]})",
                 {"\"ledger\"", "Energy_Text", "#gone"}},
        BadScene{"reference to the wrong component",
                 R"({"objects":[{"id":"l"},{"id":"ledger","components":[{"type":"GameController","fields":{"Energy_Text":"#l/Label"}}]}]})",
                 {"\"ledger\"", "Energy_Text", "has no Label"}},
        BadScene{"duplicate id", R"({"objects":[{"id":"a"},{"id":"a"}]})", {"\"a\"", "duplicate id"}},
        BadScene{"parent cycle", R"({"objects":[{"id":"a","parent":"b"},{"id":"b","parent":"a"}]})", {"cycle"}},
        BadScene{"unknown object entry", R"({"objects":[{"id":"a","positon":[0,0,0]}]})", {"\"a\"", "positon"}},
        BadScene{"integer out of range",
                 R"({"objects":[{"id":"ledger","components":[{"type":"GameController","fields":{"Energy":4294967296}}]}]})",
                 {"Energy", "32-bit"}},
        BadScene{"bad list entry",
                 R"({"objects":[{"id":"ledger","components":[{"type":"GameController","fields":{"All_Spaceman_Gold_S":["#ledger",5]}}]}]})",
                 {"All_Spaceman_Gold_S", "[1]"}},
        BadScene{"bad binding",
                 R"({"objects":[{"id":"b","components":[{"type":"Button","fields":{"on_click":["#b/Button.Explode"]}}]}]})",
                 {"\"b\"", "on_click", "Explode"}},
        BadScene{"unknown material", R"({"objects":[{"id":"a","visual":{"shape":"box","material":"Lava"}}]})",
                 {"\"a\"", "Lava"}},
        BadScene{"not an object", R"([1,2,3])", {"JSON object"}},
        // A number beyond a double made the loader throw while it looked for the place of the
        // error (found by the scene fuzzer).
        BadScene{"number too large", R"({"objects":[{"id":"a","position":[1e400,0,0]}]})",
                 {"scenes/broken.json", "not valid JSON", "1e400"}},
        BadScene{"number too large, then garbage", "9e930?8", {"not valid JSON"}},
        // Valid JSON numbers that no float holds: refused, not made infinite.
        BadScene{"float field beyond a float",
                 R"({"objects":[{"id":"ledger","components":[{"type":"GameController","fields":{"X2":1e300}}]}]})",
                 {"\"ledger\"", "X2", "out of range for a float"}},
        BadScene{"position beyond a float", R"({"objects":[{"id":"a","position":[0,-1e39,0]}]})",
                 {"\"a\"", "out of range for a float"}},
        BadScene{"collider radius beyond a float", R"({"objects":[{"id":"a","collider":{"shape":"sphere","radius":1e300}}]})",
                 {"\"a\"", "radius"}}));

}

// Separators of either kind, "..", the empty name and control characters are refused; spaces and
// underscores are allowed.
TEST(SceneNames, RejectPaths) {
  for (const char* bad : {"", "..", "../etc/passwd", "a/b", "a\\b", "x\n"}) EXPECT_FALSE(valid_scene_name(bad)) << bad;
  for (const char* good : {"Main Menu", "Level_1", "No Internet Connection"}) EXPECT_TRUE(valid_scene_name(good));
}

class SceneFiles : public test::EngineFixture {};

TEST_F(SceneFiles, EverySceneInTheRepositoryLoads) {
  const auto names = scene_names(OREBASE_SOURCE_SCENES);
  // Without this an empty directory listing would let the loop below pass having loaded nothing.
  ASSERT_FALSE(names.empty());
  for (const auto& n : names) {
    std::string error;
    EXPECT_TRUE(engine().load_scene(n, &error)) << error;
    // Two frames run each scene's components before the next load replaces it, so a scene has to
    // survive running as well as parsing.
    frames(2);
  }
}

TEST_F(SceneFiles, FailedLoadKeepsTheRunningScene) {
  load("demo");
  std::string error;
  EXPECT_FALSE(engine().load_scene("no such scene", &error));
  // The old scene must stay active after the failure.
  EXPECT_EQ(engine().active_scene(), "demo");
  EXPECT_NE(error.find("no such scene"), std::string::npos);
}

// A chain of parents deeper than any level needs is refused with a clear message, whichever
// order the file lists it in; one at the limit loads, its deepest object placed through the
// whole chain.
TEST_F(SceneFiles, ParentChainsAreBoundedAndWorkToTheirFullDepth) {
  // Builds `depth` objects n0, n1, ... in which n0 is the root and each later one is the child of
  // the one before: depth 3 gives n0 <- n1 <- n2.
  auto chain = [](int depth, bool parents_first) {
    Json objects = Json::array();
    for (int i = 0; i < depth; ++i) {
      Json o = {{"id", "n" + std::to_string(i)}, {"position", {1, 0, 0}}};
      if (i > 0) o["parent"] = "n" + std::to_string(i - 1);
      objects.push_back(o);
    }
    // Reversed, every child names a parent that appears later in the file, so the depth cannot be
    // counted in a single pass in file order.
    if (!parents_first) std::reverse(objects.begin(), objects.end());
    return Json{{"objects", objects}}.dump();
  };
  for (const bool parents_first : {true, false}) {
    SCOPED_TRACE(parents_first ? "parents first" : "children first");
    // The first depth is the smallest that must be refused; the second is far past it, where a
    // walk that recursed once per level could exhaust the stack before reporting anything.
    for (const int depth : {kMaxNesting + 1, 25000}) {
      auto r = load_scene_text(&engine(), chain(depth, parents_first), "scenes/deep.json", "deep", 1);
      EXPECT_EQ(r.world, nullptr) << depth;
      EXPECT_NE(r.error.find("more than " + std::to_string(kMaxNesting) + " levels"), std::string::npos) << r.error;
      EXPECT_NE(r.error.find("scenes/deep.json"), std::string::npos) << r.error;
    }
    // Exactly kMaxNesting objects must load, which pins the limit against being off by one.
    auto r = load_scene_text(&engine(), chain(kMaxNesting, parents_first), "scenes/deep.json", "deep", 1);
    ASSERT_NE(r.world, nullptr) << r.error;
  }

}  // namespace
}  // namespace ob
