// The one reader of the reference syntax: "#id", "#id/Type", "#id.Op(arg)",
// "#id/Type.Op(arg)", as scene files, bindings and the autopilot's layout use it.
#include <gtest/gtest.h>

#include "platform/reflect_json.hpp"

namespace ob {
namespace {

TEST(RefText, CallsSplitAsWrittenOrSayWhyNot) {
  const struct {
    const char* text;
    const char* id;
    const char* type;
    const char* operation;
    const char* argument;  // nullptr: no parentheses
    const char* why;       // nullptr: parsed
  } cases[] = {
      {"#ledger/GameController.Add_Gold", "ledger", "GameController", "Add_Gold", nullptr, nullptr},
      {"#panel.SetActive(false)", "panel", "", "SetActive", "false", nullptr},
      {"#x/Help.Say(a/b.c)", "x", "Help", "Say", "a/b.c", nullptr},  // the argument keeps its own marks
      {"#x/T.Op()", "x", "T", "Op", "", nullptr},
      {"#.SetActive(true)", "", "", "SetActive", "true", nullptr},  // no object: the caller finds none
      {"ledger.Add_Gold", nullptr, nullptr, nullptr, nullptr, "must start with #"},
      {"#", nullptr, nullptr, nullptr, nullptr, "must start with #"},
      {"#ledger/GameController", nullptr, nullptr, nullptr, nullptr, "names no operation"},
      {"#x/T.Op(1", nullptr, nullptr, nullptr, nullptr, "has an unclosed argument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    const auto r = parse_call(c.text, &why);
    if (c.why) {
      EXPECT_FALSE(r);
      EXPECT_EQ(why, c.why);
      continue;
    }
    ASSERT_TRUE(r) << why;
    EXPECT_EQ(r->id, c.id);
    EXPECT_EQ(r->type, c.type);
    EXPECT_EQ(r->operation, c.operation);
    EXPECT_EQ(r->argument.has_value(), c.argument != nullptr);
    if (c.argument && r->argument) {
      EXPECT_EQ(*r->argument, c.argument);
    }
  }
}

TEST(RefText, ReferencesNameAnObjectAndPerhapsAType) {
  EXPECT_EQ(parse_ref("#spin")->id, "spin");
  EXPECT_EQ(parse_ref("#spin")->type, "");
  EXPECT_EQ(parse_ref("#spin/Rotate")->type, "Rotate");
  EXPECT_EQ(parse_ref("#/Rotate")->id, "");
  EXPECT_FALSE(parse_ref("spin"));
  EXPECT_FALSE(parse_ref("#"));
  EXPECT_FALSE(parse_ref(""));
}

}  // namespace
}  // namespace ob
