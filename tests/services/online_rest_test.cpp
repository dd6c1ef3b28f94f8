// The account and the exchange panel against loopback servers: a tree with
// the hosted REST shape and the check endpoint.
#include "support/faulty_disk.hpp"
#include "support/log_capture.hpp"
#include "support/loopback_form_server.hpp"
#include "support/loopback_tree_server.hpp"
#include "support/online_engine.hpp"
#include "support/temp_dir.hpp"

#include "platform/ui.hpp"
#include "services/credit_queue.hpp"
#include "services/database.hpp"
#include "services/exchange_rubies.hpp"
#include "services/player_notice.hpp"

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

namespace ob {
namespace {

using nlohmann::json;

const std::string kToken = "loopback-token";

EngineConfig rest_config(const std::string& tree_url, const std::string& check_url = "") {
  EngineConfig c = test::online_config();
  c.tree_url = tree_url;
  c.tree_token = kToken;
  c.check_url = check_url;
  c.allow_insecure_http = true;
  c.online_timeout_ms = 300;
  return c;
}

using test::LogCapture;

const test::Fault kFaults[] = {test::Fault::status_500, test::Fault::status_503, test::Fault::slow_reply,
                               test::Fault::malformed_json, test::Fault::close_mid_reply, test::Fault::redirect,
                               test::Fault::oversized_body};

std::string fault_test_name(const testing::TestParamInfo<test::Fault>& info) { return test::fault_name(info.param); }

// --- The account on the REST tree ------------------------------------------

class RestAccount : public testing::TestWithParam<test::Fault> {
 protected:
  RestAccount() : game_(rest_config(tree_.url())) {
    tree_.server().slow_delay = std::chrono::milliseconds(1200);
    game_.store().set_text("UserName", "Pilot");
  }
  DATABASE& account() { return game_.comp<DATABASE>("account"); }
  std::string label() { return game_.comp<Label>("rubies").text; }
  void settle() {
    game_.frames(1);
    ASSERT_TRUE(game_.run_until([&] { return account().requests_in_flight() == 0; }));
  }

  test::LoopbackTreeServer tree_{kToken};
  test::OnlineEngine game_;
};

TEST_F(RestAccount, ReadsCreditsAndRecordsOverTheRestShape) {
  tree_.put({"Users", "Pilot"}, 41);
  game_.load("account");
  settle();
  EXPECT_EQ(label(), "41");
  account().FS();
  settle();
  EXPECT_EQ(tree_.value({"Users", "Pilot"}), 42);
  EXPECT_EQ(label(), "42");
  EXPECT_EQ(account().Point_S, 42);
  account().Add_Leader("Other.Player#1");
  ASSERT_TRUE(game_.run_until([&] { return tree_.value({"Leader_S", "Pilot"}) == "Other.Player#1"; }));
  // The credit was a conditional write on the record itself.
  bool conditional_put = false;
  for (const auto& seen : tree_.requests()) {
    EXPECT_EQ(seen.auth, kToken);
    if (seen.method == "PUT" && seen.target.rfind("/Users/Pilot.json", 0) == 0) conditional_put = !seen.if_match.empty();
  }
  EXPECT_TRUE(conditional_put);
}

TEST_P(RestAccount, FaultLeavesLabelAndCountAsTheyWere) {
  tree_.put({"Users", "Pilot"}, 41);
  tree_.set_fault(GetParam());
  game_.load("account");
  settle();
  EXPECT_EQ(label(), "...");  // the scene's text
  EXPECT_EQ(account().Point_S, 0);

  tree_.set_fault(test::Fault::none);
  account().ReadDatabase();
  settle();
  EXPECT_EQ(label(), "41");

  tree_.set_fault(GetParam());
  account().FS();
  account().FS_2();
  settle();
  EXPECT_EQ(label(), "41");
  EXPECT_EQ(account().Point_S, 41);
  EXPECT_EQ(PlayerNotice::of(game_.engine()).text(), "Rubies not credited yet: the game keeps trying");

  // A slow reply may still be answered after the client gave up; it wrote nothing. The two
  // credits are kept and land, once each, when the tree answers again.
  tree_.set_fault(test::Fault::none);
  EXPECT_EQ(tree_.value({"Users", "Pilot"}), 41);
  ASSERT_TRUE(game_.run_until([&] { return label() == "44"; }));
  EXPECT_EQ(tree_.value({"Users", "Pilot"}), 44);
  EXPECT_EQ(CreditQueue::of(game_.engine()).pending(), 0u);
  account().FS();
  settle();
  EXPECT_EQ(tree_.value({"Users", "Pilot"}), 45);
  EXPECT_EQ(label(), "45");
}

INSTANTIATE_TEST_SUITE_P(Faults, RestAccount, testing::ValuesIn(kFaults), fault_test_name);

// Heavy contention: five clients credit one record twenty times each, twenty runs over. A credit
// keeps trying until it lands, so every run ends exact.
TEST(RestAccounts, FiveClientsCreditingOneRecordLoseNothing) {
  int conflicts = 0;
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    test::LoopbackTreeServer tree(kToken);
    tree.put({"Users", "Pilot"}, 7);
    std::vector<std::unique_ptr<test::OnlineEngine>> clients;
    for (int i = 0; i < 5; ++i) {
      EngineConfig config = rest_config(tree.url());
      config.online_timeout_ms = 10000;
      clients.push_back(std::make_unique<test::OnlineEngine>(config));
      clients.back()->store().set_text("UserName", "Pilot");
      clients.back()->load("account");
      clients.back()->frames(1);
    }
    auto all_quiet = [&] {
      for (auto& c : clients)
        if (c->comp<DATABASE>("account").requests_in_flight() != 0) return false;
      return true;
    };
    auto step_all = [&](const std::function<bool()>& done) {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!done() && std::chrono::steady_clock::now() < give_up) {
        for (auto& c : clients) c->frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return done();
    };
    ASSERT_TRUE(step_all(all_quiet));

    for (int round = 0; round < 20; ++round)
      for (auto& c : clients) c->comp<DATABASE>("account").FS();
    ASSERT_TRUE(step_all(all_quiet));
    EXPECT_EQ(tree.value({"Users", "Pilot"}), 107);
    conflicts += tree.conflicts();
    int highest = 0;
    for (auto& c : clients) highest = std::max(highest, c->comp<DATABASE>("account").Point_S);
    EXPECT_EQ(highest, 107);
  }
  EXPECT_GT(conflicts, 0);  // the clients did get in each other's way
}

// --- Credits kept until they land, across a kill or a closed game ----------

// The credits the save holds, each as its entry says.
std::vector<json> saved_credits(const SaveStore& store) {
  std::vector<json> found;
  const std::string prefix = std::string(CreditQueue::kSaveKey) + ".";
  for (const SaveStore::Entry& e : store.entries())
    if (e.key.rfind(prefix, 0) == 0 || e.key == CreditQueue::kSaveKey)
      found.push_back(json::parse(e.text_value, nullptr, false));
  return found;
}

bool saved_as_sending(const SaveStore& store) {
  const auto credits = saved_credits(store);
  return credits.size() == 1 && credits[0].value("sending", false);
}

// A credit of 2 is earned in a first run; what its save holds at one moment (a kill keeps
// exactly that) is the save of a second run against a healthy tree. The credit is in the tree
// once: sent again by the second run unless its write may have gone out, which only the mark
// written just before the write says.
TEST(PendingCredits, LandOnceAfterAKillOrAClose) {
  enum class End { killed_while_waiting, killed_before_its_write, killed_inside_its_write, closed_while_waiting,
                   closed_before_its_write };
  struct Case {
    const char* name;
    test::Fault fault;  // of the tree during the first run
    End end;
    std::size_t kept;   // credits the second run finds in the save
    bool notice;        // the second run tells the player a credit may not have landed
  };
  const Case cases[] = {
      {"killed between tries", test::Fault::status_503, End::killed_while_waiting, 1, false},
      {"killed while the tree stalls its read", test::Fault::slow_reply, End::killed_before_its_write, 1, false},
      {"killed once its write may be out", test::Fault::none, End::killed_inside_its_write, 0, true},
      {"closed between tries", test::Fault::status_503, End::closed_while_waiting, 1, false},
      {"closed before its write", test::Fault::slow_reply, End::closed_before_its_write, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LoopbackTreeServer tree(kToken);
    tree.server().slow_delay = std::chrono::milliseconds(1200);
    tree.put({"Users", "Pilot"}, 41);
    std::vector<SaveStore::Entry> save;
    {
      test::OnlineEngine first(rest_config(tree.url()));
      first.store().set_text("UserName", "Pilot");
      first.load("account");
      first.frames(1);
      DATABASE& account = first.comp<DATABASE>("account");
      CreditQueue& credits = CreditQueue::of(first.engine());
      ASSERT_TRUE(first.run_until([&] { return account.requests_in_flight() == 0; }));
      tree.set_fault(c.fault);
      account.FS_2();
      switch (c.end) {
        case End::killed_while_waiting:
          ASSERT_TRUE(first.run_until([&] { return account.requests_in_flight() == 0; }));
          EXPECT_EQ(credits.sending(), 0u);
          save = first.store().entries();
          break;
        case End::killed_before_its_write:
          first.frames(5);
          ASSERT_EQ(credits.sending(), 1u);
          EXPECT_FALSE(saved_as_sending(first.store()));
          save = first.store().entries();
          break;
        case End::killed_inside_its_write:
          // The moment the mark is in the save the write goes; a kill from then on keeps the mark.
          ASSERT_TRUE(first.run_until([&] { return saved_as_sending(first.store()) || credits.pending() == 0; }));
          ASSERT_TRUE(saved_as_sending(first.store()));
          save = first.store().entries();
          ASSERT_TRUE(first.run_until([&] { return credits.pending() == 0; }));
          EXPECT_EQ(tree.value({"Users", "Pilot"}), 43);
          break;
        case End::closed_while_waiting:
          ASSERT_TRUE(first.run_until([&] { return account.requests_in_flight() == 0; }));
          first.engine().settle_online(100);
          save = first.store().entries();
          break;
        case End::closed_before_its_write:
          first.frames(1);
          EXPECT_EQ(credits.sending(), 1u);
          first.engine().settle_online(50);
          save = first.store().entries();
          break;
      }
    }
    // The first run is gone (a killed run writes nothing more either: its write waits for the
    // mark, which only the main thread writes).
    EXPECT_EQ(tree.value({"Users", "Pilot"}), c.end == End::killed_inside_its_write ? 43 : 41);
    tree.set_fault(test::Fault::none);
    test::OnlineEngine second(rest_config(tree.url()));
    for (const SaveStore::Entry& e : save)
      e.is_text ? second.store().set_text(e.key, e.text_value) : second.store().set_int(e.key, e.int_value);
    CreditQueue& credits = CreditQueue::of(second.engine());
    EXPECT_EQ(credits.pending(), c.kept);
    EXPECT_EQ(!PlayerNotice::of(second.engine()).text().empty(), c.notice);
    ASSERT_TRUE(second.run_until([&] { return credits.pending() == 0; }));
    second.seconds(3);  // time for any second sending to show
    EXPECT_EQ(tree.value({"Users", "Pilot"}), 43);
    EXPECT_EQ(saved_credits(second.store()).size(), 0u);
    second.load("account");
    ASSERT_TRUE(second.run_until([&] { return second.comp<Label>("rubies").text == "43"; }));
    EXPECT_TRUE(PlayerNotice::of(second.engine()).text().empty() || c.notice) << "a landed credit gave a notice";
  }
}

// A write that reached the tree but whose reply was lost may have landed: it is never sent
// again, and the player is told. A credit that landed with its reply tells nothing.
TEST(PendingCredits, AWriteWhoseReplyIsLostIsNotSentAgain) {
  test::LoopbackTreeServer tree(kToken);
  tree.put({"Users", "Pilot"}, 41);
  test::OnlineEngine game(rest_config(tree.url()));
  game.store().set_text("UserName", "Pilot");
  game.load("account");
  DATABASE& account = game.comp<DATABASE>("account");
  game.frames(1);
  ASSERT_TRUE(game.run_until([&] { return account.requests_in_flight() == 0; }));
  account.FS();
  ASSERT_TRUE(game.run_until([&] { return account.requests_in_flight() == 0; }));
  EXPECT_EQ(tree.value({"Users", "Pilot"}), 42);
  EXPECT_EQ(PlayerNotice::of(game.engine()).text(), "");

  tree.set_lose_write_replies(true);
  account.FS_2();
  ASSERT_TRUE(game.run_until([&] { return account.requests_in_flight() == 0; }));
  EXPECT_EQ(PlayerNotice::of(game.engine()).text(), "A ruby credit may not have reached your account");
  tree.set_lose_write_replies(false);
  game.seconds(70);  // past every pause between tries
  ASSERT_TRUE(game.run_until([&] { return !game.engine().tree().busy(); }));
  EXPECT_EQ(tree.value({"Users", "Pilot"}), 44) << "the credit was sent again";
  EXPECT_EQ(CreditQueue::of(game.engine()).pending(), 0u);
  EXPECT_EQ(saved_credits(game.store()).size(), 0u);
}

// A wipe of the save (the resets) takes the credits waiting in it along: none is sent later.
TEST(PendingCredits, AWipeOfTheSaveDropsThem) {
  test::LoopbackTreeServer tree(kToken);
  tree.put({"Users", "Pilot"}, 41);
  test::OnlineEngine game(rest_config(tree.url()));
  game.store().set_text("UserName", "Pilot");
  game.load("account");
  DATABASE& account = game.comp<DATABASE>("account");
  game.frames(1);
  ASSERT_TRUE(game.run_until([&] { return account.requests_in_flight() == 0; }));
  tree.set_fault(test::Fault::status_503);
  account.FS();
  account.FS_2();
  ASSERT_TRUE(game.run_until([&] { return account.requests_in_flight() == 0; }));
  ASSERT_EQ(saved_credits(game.store()).size(), 2u);
  ASSERT_TRUE(game.store().delete_all());
  game.frames(1);
  EXPECT_EQ(CreditQueue::of(game.engine()).pending(), 0u);
  tree.set_fault(test::Fault::none);
  game.seconds(70);
  EXPECT_EQ(tree.value({"Users", "Pilot"}), 41);
  EXPECT_TRUE(game.store().entries().empty());
}

// A long list left by earlier runs lands whole, each credit once, a few at a time.
TEST(PendingCredits, ALongListLandsEachCreditOnce) {
  test::LoopbackTreeServer tree(kToken);
  tree.put({"Users", "Pilot"}, 41);
  test::OnlineEngine game(rest_config(tree.url()));
  json list = json::array();
  for (int i = 0; i < 300; ++i) list.push_back({{"record", "Pilot"}, {"amount", 1 + i % 2}, {"sending", false}});
  game.store().set_text(CreditQueue::kSaveKey, list.dump());
  CreditQueue& credits = CreditQueue::of(game.engine());
  EXPECT_EQ(credits.pending(), 300u);
  EXPECT_EQ(saved_credits(game.store()).size(), 300u) << "the list was not moved into entries of their own";
  std::size_t most_sending = 0;
  ASSERT_TRUE(game.run_until([&] {
    most_sending = std::max(most_sending, credits.sending());
    return credits.pending() == 0;
  }, std::chrono::seconds(60)));
  EXPECT_LE(most_sending, CreditQueue::kMaxSending);
  EXPECT_EQ(tree.value({"Users", "Pilot"}), 41 + 450);
  EXPECT_EQ(saved_credits(game.store()).size(), 0u);
}

// For every n, the n-th write, sync or write lock of the save (another program holding it) fails
// while a credit is earned and sent. The save on disk and the tree agree afterwards: the next
// start, from that save, leaves the credit in the tree exactly once; and the game's next write
// after the fault lands.
TEST(PendingCredits, EveryFaultOfTheSaveWhileACreditIsSentLandsItOnce) {
  using test::FaultyDisk;
  using Op = FaultyDisk::Op;
  auto run_until = [](Engine& engine, const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      engine.frame(1.0f / 60.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  };
  for (Op op : {Op::write, Op::sync, Op::lock}) {
    int faults = 0;
    for (int n = 1; n < 50; ++n) {
      SCOPED_TRACE(testing::Message() << "operation " << static_cast<int>(op) << " number " << n);
      test::LoopbackTreeServer tree(kToken);
      tree.put({"Users", "Pilot"}, 41);
      test::TempDir dir;
      const auto path = store_path(dir.path());
      bool fired = false;
      {
        FaultyDisk::Scope healthy_afterwards;
        SqliteStore::Options options;
        options.vfs = FaultyDisk::name();
        options.busy_timeout_ms = 0;  // a refused lock is not tried again
        auto store = SqliteStore::open(path, options);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->set_text("UserName", "Pilot"));
        Engine engine(rest_config(tree.url()), *store);
        ASSERT_TRUE(engine.load_scene("account"));
        engine.frame(1.0f / 60.0f);
        DATABASE& account = *engine.world()->find_id("account")->get<DATABASE>();
        CreditQueue& credits = CreditQueue::of(engine);
        ASSERT_TRUE(run_until(engine, [&] { return account.requests_in_flight() == 0; }));
        FaultyDisk::fail_at(op, n);
        account.FS_2();
        ASSERT_TRUE(run_until(engine, [&] { return credits.sending() == 0; }));
        fired = FaultyDisk::fault_fired();
        FaultyDisk::clear_fault();
        EXPECT_TRUE(store->set_int("later_write", n)) << "the next write after the fault";
      }
      auto store = SqliteStore::open(path);  // the default VFS: what is really on disk
      ASSERT_TRUE(store);
      EXPECT_EQ(store->get_int("later_write"), n) << "the next write after the fault is lost";
      {
        Engine next_start(rest_config(tree.url()), *store);
        CreditQueue& credits = CreditQueue::of(next_start);
        ASSERT_TRUE(run_until(next_start, [&] { return credits.pending() == 0; }));
        for (int i = 0; i < 120; ++i) next_start.frame(1.0f / 60.0f);  // time for a second sending to show
      }
      EXPECT_EQ(tree.value({"Users", "Pilot"}), 43) << "the credit is lost or in the tree twice";
      if (!fired) break;  // sending the credit needed fewer than n of them
      ++faults;
    }
    // The log's writes sync only when they checkpoint it, which these two small ones do not.
    if (op != Op::sync) {
      EXPECT_GT(faults, 0);
    }
  }
}

// What a damaged or foreign list in the save holds is left out, never sent.
TEST(PendingCredits, UnreadableSavedListsSendNothing) {
  const std::string key(CreditQueue::kSaveKey);
  const std::pair<std::string, std::string> saved[] = {
      {key, "not json"},
      {key, "{\"record\": \"Pilot\", \"amount\": 1}"},
      {key, "[{\"record\": \"\", \"amount\": 1}]"},
      {key, "[{\"record\": \"Pilot\", \"amount\": 0}]"},
      {key, "[{\"record\": \"Pilot\", \"amount\": 100000000}]"},
      {key, "[{\"record\": \"Pilot\", \"amount\": \"1\"}]"},
      {key, "[{\"record\": 7, \"amount\": 1}]"},
      {key, "[{\"record\": \"Pilot\", \"amount\": 1.5}]"},
      {key, "[17, null, []]"},
      // A "sending" that is not a boolean once stopped every start.
      {key, "[{\"record\": \"Pilot\", \"amount\": 5, \"sending\": 1}]"},
      {key, "[{\"record\": \"Pilot\", \"amount\": 5, \"sending\": \"no\"}]"},
      {key, "[{\"record\": \"Pilot\", \"amount\": 5, \"sending\": null}]"},
      // Entries of their own.
      {key + ".3", "[{\"record\": \"Pilot\", \"amount\": 1}]"},
      {key + ".3", "{\"record\": \"Pilot\", \"amount\": 1, \"sending\": 0}"},
      {key + ".3", "{\"record\": \"\", \"amount\": 1}"},
      {key + ".x", "{\"record\": \"Pilot\", \"amount\": 1}"},
      {key + ".03", "{\"record\": \"Pilot\", \"amount\": 1}"},
      {key + ".", "{\"record\": \"Pilot\", \"amount\": 1}"},
      {key + ".99999999999999999999999", "{\"record\": \"Pilot\", \"amount\": 1}"},
      {key + ".18446744073709551615", "{\"record\": \"Pilot\", \"amount\": 1}"},
  };
  for (const auto& [where, text] : saved) {
    SCOPED_TRACE(where + " = " + text);
    test::LoopbackTreeServer tree(kToken);
    tree.put({"Users", "Pilot"}, 41);
    test::OnlineEngine game(rest_config(tree.url()));
    game.store().set_text(where, text);
    CreditQueue& credits = CreditQueue::of(game.engine());
    EXPECT_EQ(credits.pending(), 0u);
    game.seconds(1);
    EXPECT_EQ(tree.value({"Users", "Pilot"}), 41);
    EXPECT_TRUE(game.store().entries().empty()) << "an unreadable entry stayed in the save";
  }
  // An entry as the game writes it is read, whatever its number.
  test::LoopbackTreeServer tree(kToken);
  tree.put({"Users", "Pilot"}, 41);
  test::OnlineEngine game(rest_config(tree.url()));
  game.store().set_text(key + ".900", "{\"record\": \"Pilot\", \"amount\": 3, \"sending\": false}");
  CreditQueue& credits = CreditQueue::of(game.engine());
  EXPECT_EQ(credits.pending(), 1u);
  ASSERT_TRUE(game.run_until([&] { return credits.pending() == 0; }));
  EXPECT_EQ(tree.value({"Users", "Pilot"}), 44);
}

// --- The exchange panel against the check endpoint -------------------------

class RestExchange : public testing::TestWithParam<test::Fault> {
 protected:
  RestExchange() : game_(rest_config(tree_.url(), check_.url())) {
    check_.server().slow_delay = std::chrono::milliseconds(1200);
    tree_.put({"Users", "Pilot"}, 150);
    game_.store().set_text("UserName", "Pilot");
    game_.load("exchange");
    game_.frames(1);
    EXPECT_TRUE(game_.run_until([&] { return account().requests_in_flight() == 0; }));
  }
  DATABASE& account() { return game_.comp<DATABASE>("account"); }
  bool shown(const std::string& id) { return game_.obj(id).active_self(); }

  test::LoopbackTreeServer tree_{kToken};
  test::LoopbackFormServer check_;
  test::OnlineEngine game_;
};

TEST_F(RestExchange, AcceptedRequestIsRecordedInTheTree) {
  ASSERT_EQ(account().Point_S, 150);
  check_.accept("Other Player&1");
  game_.comp<InputField>("exchange_id").type_text("Other Player&1");
  ASSERT_TRUE(game_.comp<Button>("submit").press());
  ASSERT_TRUE(game_.run_until([&] { return shown("message"); }));
  EXPECT_EQ(game_.comp<Label>("message_text").text,
            "Successful, added for processing.Processing can take up to 12 hours!");
  ASSERT_TRUE(game_.run_until([&] { return tree_.value({"Leader_S", "Pilot"}) == "Other Player&1"; }));
  EXPECT_EQ(tree_.value({"Users", "Pilot"}), 150);
  EXPECT_EQ(account().Point_S, 150);
}

TEST_P(RestExchange, FailedRequestLogsErrorAndLeavesThePanelWaiting) {
  check_.set_fault(GetParam());
  LogCapture log;
  game_.comp<InputField>("exchange_id").type_text("SecretNick42");
  ASSERT_TRUE(game_.comp<Button>("submit").press());
  ASSERT_TRUE(game_.run_until([&] { return !log.text().empty() || shown("message"); }));
  game_.frames(2);
  // The body of a 200 reply is text, so a reply that is not JSON is simply a refusal.
  const bool replied = GetParam() == test::Fault::malformed_json;
  if (replied) {
    EXPECT_TRUE(shown("message"));
    EXPECT_EQ(game_.comp<Label>("message_text").text, "Please create a Game Pass with a price of 7 R$ and try again!");
    EXPECT_TRUE(shown("submit"));
    EXPECT_EQ(log.text(), "");
  } else {
    EXPECT_EQ(log.text(), "ERROR\n");
    EXPECT_TRUE(shown("loading"));
    EXPECT_FALSE(shown("message"));
    EXPECT_FALSE(shown("submit"));
    EXPECT_EQ(game_.comp<Label>("message_text").text, "Enter Nickname");
  }
  EXPECT_EQ(log.text().find("SecretNick42"), std::string::npos);
  EXPECT_EQ(account().Point_S, 150);
  EXPECT_EQ(tree_.value({"Leader_S", "Pilot"}), nullptr);
  for (const auto& seen : check_.requests()) EXPECT_EQ(seen.target.find("SecretNick42"), std::string::npos);

  // Opening the panel again makes it ready.
  game_.obj("panel").set_active(false);
  game_.obj("panel").set_active(true);
  EXPECT_FALSE(shown("loading"));
  EXPECT_TRUE(shown("message"));
  EXPECT_TRUE(shown("submit"));
  EXPECT_EQ(game_.comp<Label>("message_text").text, "Enter Nickname");
}

INSTANTIATE_TEST_SUITE_P(Faults, RestExchange,
                         testing::Values(test::Fault::status_500, test::Fault::slow_reply,
                                         test::Fault::malformed_json, test::Fault::close_mid_reply,
                                         test::Fault::redirect),
                         fault_test_name);

TEST(Exchange, UnreachableEndpointIsAnError) {
  test::ClosedPort nothing;
  test::OnlineEngine game(rest_config("", nothing.url() + test::LoopbackFormServer::path));
  game.store().set_text("UserName", "Pilot");
  ASSERT_TRUE(game.tree_set({"Users", "Pilot"}, 100));
  game.load("exchange");
  game.frames(1);
  DATABASE& account = game.comp<DATABASE>("account");
  ASSERT_TRUE(game.run_until([&] { return account.requests_in_flight() == 0; }));
  LogCapture log;
  game.comp<InputField>("exchange_id").type_text("Nick");
  game.comp<Exchange_Rubies>("panel").Check_IF();
  ASSERT_TRUE(game.run_until([&] { return !log.text().empty(); }));
  EXPECT_EQ(log.text(), "ERROR\n");
  EXPECT_TRUE(game.obj("loading").active_self());
}

}  // namespace
}  // namespace ob
