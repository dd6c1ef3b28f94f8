/*
 * Checks the rubies account against the tree: which record it addresses, how it reads stored
 * values and how credits change them. Loading the scene starts a read of the record under Users;
 * FS then adds 1 and FS_2 adds 2. These are requests that complete while frames run, so tests
 * settle before they compare the tree, the label and Point_S. The number parser is tested on its
 * own, and the last test uses a data directory to carry the count over to a second engine.
 */
#include "support/online_engine.hpp"
#include "support/temp_dir.hpp"

#include "platform/ui.hpp"
#include "services/database.hpp"
#include "services/ruby_count.hpp"

#include <filesystem>
#include <random>

namespace ob {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The account on the embedded tree (in memory).
class AccountTest : public testing::Test {
 protected:
  // Stores the nickname, puts `stored` (unless null) into the tree and starts the scene.
  void start(const std::string& nickname, const json& stored = nullptr, const std::string& prefix = "") {
    if (!nickname.empty()) game_.store().set_text("UserName", nickname);
    if (!prefix.empty()) game_.store().set_text("Key", prefix);
    if (!stored.is_null()) {
      // Has to be in the tree before the scene loads, or the start read could find no record.
      ASSERT_TRUE(game_.tree_set({"Users", prefix + nickname}, stored));
    }
    game_.load("account");
    settle();
  }
  void settle() {
    // Lets a freshly loaded scene send its start read. Without this frame the wait could see zero
    // requests and end before anything was asked.
    game_.frames(1);
    ASSERT_TRUE(game_.run_until([&] { return account().requests_in_flight() == 0; }));
  }
  DATABASE& account() { return game_.comp<DATABASE>("account"); }
  std::string label() { return game_.comp<Label>("rubies").text; }

  test::OnlineEngine game_;
};

struct ParseCase {
  const char* name;
  json stored;         // null: no record
  const char* shown;   // label after the start read
  int point_s;
  int amount;          // credit then made
  // Equal to stored when the credit is expected to be refused.
  json after;          // the tree afterwards
};

class AccountParsing : public AccountTest, public testing::WithParamInterface<ParseCase> {};

TEST_P(AccountParsing, StartShowsTheCountAndACreditBuildsOnIt) {
  const ParseCase& c = GetParam();
  start("Pilot", c.stored);
  EXPECT_EQ(label(), c.shown);
  EXPECT_EQ(account().Point_S, c.point_s);

  // Only two amounts exist: 1 selects FS and anything else FS_2, so a case has to use 1 or 2.
  if (c.amount == 1)
    account().FS();
  else
    account().FS_2();
  settle();
  EXPECT_EQ(game_.tree_value({"Users", "Pilot"}), c.after);
  // Label and count follow the stored value; a refused credit leaves both.
  const std::string expected_label = c.after == c.stored ? c.shown : c.after.dump();
  // After an accepted credit the label is the new number as text, so " 41 " becomes "43". Point_S
  // is what that text parses to.
  EXPECT_EQ(label(), expected_label);
  EXPECT_EQ(account().Point_S, parse_count(expected_label).value_or(0));
}

// Text that holds a whole number counts as that number and is written back as one: " 41 " plus 2
// gives 43. Any other value counts as 0 and is replaced by the credit, so "abc", 7.5 and true all
// become 1. 2147483648 is one above the 32-bit range and is treated the same way.
INSTANTIATE_TEST_SUITE_P(
    Values, AccountParsing,
    testing::Values(ParseCase{"Number", 41, "41", 41, 1, 42}, ParseCase{"Absent", nullptr, "0", 0, 2, 2},
                    ParseCase{"Letters", "abc", "0", 0, 1, 1}, ParseCase{"Fraction", 7.5, "0", 0, 1, 1},
                    ParseCase{"TextWithSpaces", " 41 ", " 41 ", 41, 2, 43},
                    ParseCase{"SignedText", "+8", "+8", 8, 1, 9}, ParseCase{"Negative", -5, "-5", -5, 1, -4},
                    ParseCase{"OutOfRange", 2147483648LL, "0", 0, 1, 1},
                    ParseCase{"Boolean", true, "0", 0, 1, 1}, ParseCase{"Object", json{{"a", 1}}, "0", 0, 2, 2},
                    // A credit that would leave the 32-bit range is refused rather than wrapped.
                    ParseCase{"AtTheLimit", 2147483647, "2147483647", 2147483647, 1, 2147483647}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(RubyCount, ParsesOnlyWhole32BitDecimalNumbers) {
  // Blanks around the number and one leading sign are accepted; blanks inside, a lone sign,
  // fractions and hex are not. Both ends of the range are tested with their first neighbour
  // outside, and the twenty-digit number exceeds 64 bits as well.
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"42", 42},          {" 42\t", 42},      {"+7", 7},      {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX},
      {"2147483648", {}},  {"-2147483649", {}}, {"", {}},       {" ", {}},                  {"7.5", {}},
      {"abc", {}},         {"4 2", {}},        {"+", {}},      {"--1", {}},                {"0x10", {}},
      {"99999999999999999999", {}}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_count(text), expected) << '"' << text << '"';
  // Null becomes empty text, which parse_count refuses, so a missing record ends up as 0.
  EXPECT_EQ(tree_value_text(nullptr), "");
  EXPECT_EQ(tree_value_text(42), "42");
  EXPECT_EQ(tree_value_text(7.5), "7.5");
  // Text comes back without the quotes a JSON dump would add; with them a stored "+8" could not be
  // parsed.
  EXPECT_EQ(tree_value_text("abc"), "abc");
}

TEST_F(AccountTest, OverlappingCreditsEachCountOnce) {
  start("Pilot", 10);
  account().FS();
  account().FS_2();
  account().FS();
  account().FS_2();
  // All four are open at once, before the first answer. If each were worked out from the 10 read
  // at the start, the last would leave 12; the expected 16 is 10 + 1 + 2 + 1 + 2.
  EXPECT_EQ(account().requests_in_flight(), 4);
  settle();
  EXPECT_EQ(game_.tree_value({"Users", "Pilot"}), 16);
  EXPECT_EQ(label(), "16");
  EXPECT_EQ(account().Point_S, 16);
}

TEST_F(AccountTest, CreditBeforeTheStartReadCompletesCountsToo) {
  game_.store().set_text("UserName", "Pilot");
  ASSERT_TRUE(game_.tree_set({"Users", "Pilot"}, 5));
  game_.load("account");
  // The steps of start are repeated here without its settle, which would let the read finish
  // before the credit is made.
  game_.frames(1);  // the start read is on its way
  account().FS();
  settle();
  EXPECT_EQ(game_.tree_value({"Users", "Pilot"}), 6);
  EXPECT_EQ(label(), "6");
}

TEST_F(AccountTest, WithoutANicknameNoNodeIsAddressed) {
  // A stored prefix alone does not make a record key.
  game_.store().set_text("Key", "pre_");
  game_.load("account");
  game_.frames(1);
  EXPECT_EQ(account().record_key(), "");
  EXPECT_EQ(label(), "0");
  EXPECT_EQ(account().Point_S, 0);
  account().FS();
  account().FS_2();
  account().Add_Leader("Someone");
  // Checked directly after the calls, so it shows that no request was sent at all.
  EXPECT_EQ(account().requests_in_flight(), 0);
  game_.frames(2);
  EXPECT_EQ(game_.tree_value({}), nullptr);  // the whole tree is still empty
  EXPECT_EQ(label(), "0");
}

TEST_F(AccountTest, RecordKeyIsThePrefixFollowedByTheNickname) {
  start("Pilot", 3, "pre_");
  EXPECT_EQ(account().record_key(), "pre_Pilot");
  EXPECT_EQ(label(), "3");
  account().FS();
  settle();
  EXPECT_EQ(game_.tree_value({"Users", "pre_Pilot"}), 4);
  // The record without the prefix must not be touched, as it would be another account.
  EXPECT_EQ(game_.tree_value({"Users", "Pilot"}), nullptr);
}

TEST_F(AccountTest, NicknameWithPathCharactersStaysOneRecord) {
  // Sign-in refuses such names, but a hand-edited save must still not reach other nodes.
  start("a/../b", 1);
  account().FS();
  settle();
  EXPECT_EQ(game_.tree_value({"Users", "a/../b"}), 2);
  EXPECT_EQ(game_.tree_value({"Users", "b"}), nullptr);
}

TEST_F(AccountTest, LeaderHoldsTheLastAcceptedIdentifier) {
  start("Pilot", 120);
  account().Add_Leader("first");
  account().Add_Leader("second");
  // Both identifiers go to the same node under Leader_S, so the second has to be the one that
  // remains.
  ASSERT_TRUE(game_.run_until([&] { return game_.tree_value({"Leader_S", "Pilot"}) == "second"; }));
  EXPECT_EQ(game_.tree_value({"Users", "Pilot"}), 120);  // the count is not touched
  EXPECT_EQ(account().Point_S, 120);
}

TEST_F(AccountTest, CompletionsForALeftSceneAreDropped) {
  start("Pilot", 1);
  account().FS();
  game_.load("account");  // a new scene before the credit is answered
  settle();
  // The credit sent by the old scene still reaches the tree, 1 + 1 = 2. The label belongs to the
  // new scene and gets its 2 from that scene's own read.
  EXPECT_EQ(game_.tree_value({"Users", "Pilot"}), 2);
  EXPECT_EQ(label(), "2");
}

using test::TempDir;

TEST(EmbeddedAccount, CountSurvivesARestart) {
  // Declared before the engines and therefore destroyed after them, so the directory outlasts
  // both.
  TempDir dir;
  EngineConfig config = test::online_config();
  config.data_dir = dir.path();
  {
    // The inner block ends this engine before the second one opens the same data directory.
    test::OnlineEngine first(config);
    first.store().set_text("UserName", "Pilot");
    first.load("account");
    DATABASE& account = first.comp<DATABASE>("account");
    first.frames(1);
    account.FS();
    account.FS_2();
    ASSERT_TRUE(first.run_until([&] { return account.requests_in_flight() == 0; }));
    EXPECT_EQ(account.Point_S, 3);
  }
  test::OnlineEngine second(config);
  second.store().set_text("UserName", "Pilot");
  second.load("account");
  DATABASE& account = second.comp<DATABASE>("account");
  second.frames(1);
  ASSERT_TRUE(second.run_until([&] { return account.requests_in_flight() == 0; }));
  // The second engine makes no credit, so the 3 can only come from what the first one left in the
  // directory.
  EXPECT_EQ(second.comp<Label>("rubies").text, "3");
  EXPECT_EQ(account.Point_S, 3);
}

}  // namespace
}  // namespace ob
