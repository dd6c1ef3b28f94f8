// An accepted exchange writes its identifier to the leader record while a credit that failed
// may come due again. The tree runs one request at a time, so whichever of the two goes second
// waits for the other, however slow the tree is, while game time passes. Neither may take the
// other's place: the leader write keeps its identifier, the credit lands once, and nothing is
// written twice. (A slow tree once let a retry come due in the middle of a leader write.)
#include "support/loopback_tree_server.hpp"
#include "support/online_engine.hpp"

#include "platform/ui.hpp"
#include "services/credit_queue.hpp"
#include "services/database.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace ob {
namespace {

using nlohmann::json;

const std::string kLeaderToken = "loopback-token";

struct Overlap {
  const char* name;
  bool retry_first;  // the retry holds the tree when the leader write is issued (else the reverse)
};

const Overlap kOverlaps[] = {{"retry_first", true}, {"leader_write_first", false}};
void PrintTo(const Overlap& overlap, std::ostream* out) { *out << overlap.name; }

class LeaderWriteBesideARetry : public testing::TestWithParam<Overlap> {
 protected:
  LeaderWriteBesideARetry() : game_(config()) { game_.store().set_text("UserName", "Pilot"); }
  EngineConfig config() {
    EngineConfig c = test::online_config();
    c.tree_url = tree_.url();
    c.tree_token = kLeaderToken;
    c.allow_insecure_http = true;
    return c;
  }
  DATABASE& account() { return game_.comp<DATABASE>("account"); }
  CreditQueue& credits() { return CreditQueue::of(game_.engine()); }
  std::string label() { return game_.comp<Label>("rubies").text; }
  void settle() {
    game_.frames(1);
    ASSERT_TRUE(game_.run_until([&] { return account().requests_in_flight() == 0; }));
  }
  // Frames pass, with game time, until the tree has a request of ours waiting at the server.
  bool until_held() {
    return game_.run_until([&] { return tree_.server().held() == 1; });
  }

  test::LoopbackTreeServer tree_{kLeaderToken};
  test::OnlineEngine game_;
};

TEST_P(LeaderWriteBesideARetry, KeepsTheIdentifierAndTheCreditLandsOnce) {
  const Overlap& overlap = GetParam();
  tree_.put({"Users", "Pilot"}, 100);
  game_.load("account");
  settle();
  ASSERT_EQ(label(), "100");

  // A credit whose first attempt is refused before anything is written: kept, tried again later.
  tree_.set_fault(test::Fault::status_503);
  account().FS();
  settle();
  tree_.set_fault(test::Fault::none);
  ASSERT_EQ(credits().pending(), 1u);
  ASSERT_EQ(credits().sending(), 0u);
  EXPECT_EQ(label(), "100");

  // From here the tree is slow: each request waits at the server until it is let go.
  const std::size_t before = tree_.requests().size();
  tree_.server().hold_requests();
  if (overlap.retry_first) {
    ASSERT_TRUE(until_held()) << "the credit was not tried again";  // its pause passes meanwhile
    ASSERT_EQ(credits().sending(), 1u);
    account().Add_Leader("Other");
  } else {
    account().Add_Leader("Other");
    ASSERT_TRUE(until_held()) << "the leader write did not reach the tree";
    // The credit's pause runs out while the leader write waits: it is tried behind it.
    game_.seconds(CreditQueue::kLongestPause);
    ASSERT_EQ(credits().sending(), 1u);
    ASSERT_EQ(tree_.server().held(), 1);
  }
  tree_.server().release_held();
  ASSERT_TRUE(game_.run_until([&] {
    return credits().pending() == 0 && !game_.engine().tree().busy() && tree_.value({"Leader_S", "Pilot"}) == "Other";
  })) << "pending " << credits().pending() << ", leader " << tree_.value({"Leader_S", "Pilot"}).dump();
  game_.frames(2);

  EXPECT_EQ(tree_.value({"Leader_S", "Pilot"}), "Other");
  EXPECT_EQ(tree_.value({"Users", "Pilot"}), 101);
  EXPECT_EQ(label(), "101");
  EXPECT_EQ(account().Point_S, 101);

  // Each went out whole and once, in the order the tree took them.
  std::vector<std::string> asked;
  const auto seen = tree_.requests();
  for (std::size_t i = before; i < seen.size(); ++i) {
    const std::string target = seen[i].target.substr(0, seen[i].target.find('?'));
    asked.push_back(seen[i].method + " " + target + (seen[i].if_match.empty() ? "" : " (if-match)"));
  }
  const std::vector<std::string> credit = {"GET /Users/Pilot.json", "PUT /Users/Pilot.json (if-match)"};
  const std::string leader = "PUT /Leader_S/Pilot.json";
  std::vector<std::string> expected = overlap.retry_first ? credit : std::vector<std::string>{leader};
  if (overlap.retry_first) {
    expected.push_back(leader);
  } else {
    expected.insert(expected.end(), credit.begin(), credit.end());
  }
  EXPECT_EQ(asked, expected);
}

std::string overlap_name(const testing::TestParamInfo<Overlap>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Overlaps, LeaderWriteBesideARetry, testing::ValuesIn(kOverlaps), overlap_name);

}  // namespace
}  // namespace ob
