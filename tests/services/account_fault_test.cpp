// The rubies account and the exchange panel when the tree and the check endpoint misbehave on
// the wire (refused, reset, cut off, server errors, a redirect to another host, oversized):
// a failed read or credit changes nothing, a failed exchange request leaves the panel waiting
// with one "ERROR" line, and the frames keep running. Late replies are covered with the
// clients (the engine's clients wait ten seconds before they give up).
#include <gtest/gtest.h>

#include "platform/engine_setup.hpp"
#include "platform/ui.hpp"
#include "services/database.hpp"
#include "services/exchange_rubies.hpp"
#include "services/player_notice.hpp"
#include "support/log_capture.hpp"
#include "support/loopback_server.hpp"
#include "support/online_engine.hpp"
#include "support/raw_faults.hpp"

namespace ob {
namespace {

using test::RawReply;

constexpr std::size_t kEngineMaxBody = 1 << 20;  // the engine's clients read at most this

class AccountFaults : public testing::Test {
 protected:
  // An account that read 150 rubies from a healthy tree, and an open exchange panel.
  void SetUp() override {
    server_.set_responder([](const std::string&) { return RawReply{test::http_reply(200, "150")}; });
    EngineConfig config = test::online_config();
    config.tree_url = server_.url("");
    config.check_url = server_.url("/CheckData/CheckData.php");
    config.allow_insecure_http = true;
    game_ = std::make_unique<test::OnlineEngine>(config);
    game_->store().set_text("UserName", "Pilot");
    game_->load("exchange");
    settle();
    ASSERT_EQ(label(), "150");
  }
  void settle() {
    game_->frames(1);
    ASSERT_TRUE(game_->run_until([&] { return account().requests_in_flight() == 0; }));
  }
  DATABASE& account() { return game_->comp<DATABASE>("account"); }
  std::string label() { return game_->comp<Label>("rubies").text; }
  bool shown(const char* id) { return game_->obj(id).active_self(); }

  test::LoopbackRawServer server_;
  test::LoopbackRawServer other_host_;
  std::unique_ptr<test::OnlineEngine> game_;
};

TEST_F(AccountFaults, FailedRepliesChangeNothingAndTheExchangeWaitsWithOneErrorLine) {
  test::ClosedPort closed;
  int cases = 0, changed = 0, error_lines = 0;
  for (const test::FaultCase& c : test::fault_cases(kEngineMaxBody)) {
    if (c.late) continue;
    SCOPED_TRACE(c.name);
    ++cases;
    const std::string other = other_host_.url("/elsewhere");
    if (c.refused) {
      // Nothing listens where the services are: a fresh engine pointed at a closed port.
      EngineConfig config = test::online_config();
      config.tree_url = closed.url();
      config.check_url = closed.url() + "/CheckData/CheckData.php";
      config.allow_insecure_http = true;
      game_ = std::make_unique<test::OnlineEngine>(config);
      game_->store().set_text("UserName", "Pilot");
      game_->load("exchange");
      settle();
      account().Point_S = 150;  // as if read before the connection went
      game_->comp<Label>("rubies").text = "150";
    } else {
      server_.set_responder([&c, other](const std::string&) { return c.reply(other); });
    }

    account().ReadDatabase();
    settle();
    account().FS();
    settle();
    account().FS_2();
    settle();
    if (label() != "150" || account().Point_S != 150) ++changed;
    EXPECT_EQ(label(), "150");
    EXPECT_EQ(account().Point_S, 150);

    // The exchange request fails: one "ERROR" line, and the panel stays waiting.
    test::LogCapture log;
    game_->obj("panel").set_active(false);
    game_->obj("panel").set_active(true);
    game_->comp<InputField>("exchange_id").type_text("Other");
    ASSERT_TRUE(game_->comp<Button>("submit").press());
    ASSERT_TRUE(game_->run_until([&] { return !log.lines("error").empty(); }));
    game_->frames(30);
    const auto errors = log.lines("error");
    error_lines += static_cast<int>(errors.size());
    EXPECT_EQ(errors, std::vector<std::string>{"ERROR"});
    // The player is told, over the panel that keeps waiting.
    EXPECT_NE(PlayerNotice::of(game_->engine()).text().find("exchange request did not go through"), std::string::npos);
    EXPECT_TRUE(shown("loading"));
    EXPECT_FALSE(shown("message"));
    EXPECT_FALSE(shown("submit"));
  }
  EXPECT_EQ(other_host_.received(), 0) << "a redirect was followed to another host";
  RecordProperty("faults", cases);
  RecordProperty("changed_counts", changed);
  RecordProperty("error_lines", error_lines);
  std::printf("account faults: %d faults, %d changed counts, %d ERROR lines for %d failed exchange requests\n", cases,
              changed, error_lines, cases);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(error_lines, cases);
}

}  // namespace
}  // namespace ob
