/*
 * Puts two implementations of one cloud tree interface, a database file and a REST client, through
 * a shared set of tests, then covers what is particular to each. Operations complete through a
 * MainThreadQueue, so a test issues a call and drains the queue until the callback has run; small
 * helpers wrap this so that a call reads as if it returned its result. The REST tests talk to a
 * loopback server that records requests and can be told to misbehave, and a fault must be set
 * before the call it is meant to hit. The embedded tests use files in a temporary folder.
 */
#include "platform/online_tree.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>

#include "support/log_capture.hpp"
#include "support/loopback_tls_server.hpp"
#include "support/loopback_tree_server.hpp"
#include "support/loopback_wait.hpp"
#include "support/temp_dir.hpp"

namespace ob {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Characters that must survive the query string and never leak into errors.
const std::string kToken = "s3cr+t/&=tok?#";

using test::TempDir;

// Drains the queue until the read completes. If no completion arrives, the empty optional becomes
// a failed Result saying "no completion", so callers always have a Result to check and an error
// text to print.
Result<json> get_now(MainThreadQueue& queue, CloudTree& tree, TreePath path) {
  auto out = test::await_result<Result<json>>(queue, [&](auto done) { tree.get(path, done); });
  return out ? std::move(*out) : Result<json>::failure("no completion");
}

Result<void> set_now(MainThreadQueue& queue, CloudTree& tree, TreePath path, json value) {
  auto out = test::await_result<Result<void>>(queue, [&](auto done) { tree.set(path, value, done); });
  return out ? std::move(*out) : Result<void>::failure("no completion");
}

// The update function is handed to the tree, which may call it more than once: the REST client
// calls it again with a fresh value after a conflict. Updates passed here must therefore compute
// from their argument and not from an earlier call.
Result<json> transact_now(MainThreadQueue& queue, CloudTree& tree, TreePath path, CloudTree::Update update) {
  auto out = test::await_result<Result<json>>(queue, [&](auto done) { tree.transaction(path, update, done); });
  return out ? std::move(*out) : Result<json>::failure("no completion");
}

// Anything that is not an integer, including the null of an absent node, starts the count at 1; 41
// becomes 42. It returns a value in every case, so it never aborts a transaction.
std::optional<json> increment(const json& current) {
  return json(current.is_number_integer() ? current.get<std::int64_t>() + 1 : 1);
}

// Issues `count` increments on each tree at once and waits for all of them.
void increment_concurrently(MainThreadQueue& queue, const std::vector<CloudTree*>& trees, const TreePath& path,
                            int count) {
  // The callbacks write to these locals by reference and run while the queue is drained below, so
  // neither the counter nor the list needs a lock.
  int finished = 0;
  std::vector<std::string> errors;
  for (int i = 0; i < count; ++i)
    for (CloudTree* tree : trees)
      tree->transaction(path, increment, [&](Result<json> r) {
        ++finished;
        if (!r) errors.push_back(r.error());
      });
  // Every tree gets the full count: 20 increments on each of 5 trees means waiting for 100
  // completions. Failed ones count as finished too, so an error shows up in the list below and not
  // as a timeout.
  const int expected = count * static_cast<int>(trees.size());
  ASSERT_TRUE(test::drain_until(queue, [&] { return finished == expected; }, std::chrono::seconds(60)));
  // The message is evaluated only when the check fails, that is, when the list has an element, so
  // front() is not reached on an empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// --- The behaviour both adapters promise -----------------------------------

enum class Adapter { embedded, rest };

// Tests on this fixture go through the CloudTree interface alone, so each runs unchanged against
// both adapters and any difference in behaviour between them fails one of the two runs.
class CloudTreeContract : public testing::TestWithParam<Adapter> {
 protected:
  void SetUp() override {
    if (GetParam() == Adapter::rest) {
      // The server has to exist before the client, which needs its address. The address is plain
      // http, which the client refuses unless allow_insecure_http is set.
      server_ = std::make_unique<test::LoopbackTreeServer>(kToken);
      RestTreeSettings settings;
      settings.base_url = server_->url();
      settings.token = kToken;
      settings.allow_insecure_http = true;
      tree_ = std::make_unique<RestTree>(queue_, settings);
    } else {
      tree_ = std::make_unique<EmbeddedTree>(queue_, (dir_.path() / "tree.db").string());
    }
  }

  Result<json> get(TreePath path) { return get_now(queue_, *tree_, std::move(path)); }
  Result<void> set(TreePath path, json value) { return set_now(queue_, *tree_, std::move(path), std::move(value)); }

  // Members are destroyed in reverse order, so the tree goes first, while the server, the folder
  // and the queue it was given still exist. Keep tree_ last.
  MainThreadQueue queue_;
  TempDir dir_;
  std::unique_ptr<test::LoopbackTreeServer> server_;
  std::unique_ptr<CloudTree> tree_;
};

TEST_P(CloudTreeContract, ValuesRoundTrip) {
  // Covers empty text, negative and fractional numbers, nested objects and an array. 2147483648 is
  // one more than a signed 32-bit integer can hold, so it catches narrowing on the way.
  const std::vector<json> values = {42, -7, "text", "", true, 7.5, json{{"a", 1}, {"b", {{"c", "d"}}}},
                                    json::array({1, "x"}), 2147483648LL};
  // All values go to the same node, so each write also has to clear what the previous one left,
  // for example when an array replaces an object.
  for (const auto& value : values) {
    SCOPED_TRACE(value.dump());
    ASSERT_TRUE(set({"Users", "bob"}, value));
    const auto read = get({"Users", "bob"});
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read.value(), value);
  }
}

// Absence is a successful read of null, not an error. This holds for a missing leaf, a missing
// parent and the empty path, which is the root of an empty tree.
TEST_P(CloudTreeContract, AbsentNodesReadAsNull) {
  for (const TreePath& path : {TreePath{"Users", "nobody"}, TreePath{"Users"}, TreePath{}}) {
    const auto read = get(path);
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(read.value().is_null());
  }
  ASSERT_TRUE(set({"Users", "bob"}, 3));
  // Users/bob holds the number 3, so it has no children; asking for one gives null instead of an
  // error or the 3 itself.
  const auto below_leaf = get({"Users", "bob", "x"});
  ASSERT_TRUE(below_leaf);
  EXPECT_TRUE(below_leaf.value().is_null());
}

TEST_P(CloudTreeContract, NodesFormObjectsAndNullDeletes) {
  ASSERT_TRUE(set({"Users", "a"}, 1));
  ASSERT_TRUE(set({"Users", "b"}, "two"));
  ASSERT_TRUE(set({"Leader_S", "a"}, "id"));
  EXPECT_EQ(get({"Users"}).value(), (json{{"a", 1}, {"b", "two"}}));

  ASSERT_TRUE(set({"Users", "a"}, nullptr));
  EXPECT_EQ(get({"Users"}).value(), (json{{"b", "two"}}));

  // Deleting a parent takes its whole subtree along, but must leave the sibling branch Leader_S as
  // it was.
  ASSERT_TRUE(set({"Users"}, nullptr));
  EXPECT_TRUE(get({"Users"}).value().is_null());
  EXPECT_EQ(get({"Leader_S", "a"}).value(), "id");
}

// A node is either a value or a parent. Writing X/y = 1 drops the 5 stored at X, which then reads
// as an object with the single key y.
TEST_P(CloudTreeContract, WritingBelowALeafReplacesIt) {
  ASSERT_TRUE(set({"X"}, 5));
  ASSERT_TRUE(set({"X", "y"}, 1));
  EXPECT_EQ(get({"X"}).value(), (json{{"y", 1}}));
}

TEST_P(CloudTreeContract, HostileSegmentsAddressExactlyOneNode) {
  // Each text has a meaning in a path or URL that must not take effect: "a/b" must not become b
  // below "a", which is itself in the list, ".." must not climb, and "%2F" must come back as those
  // three characters and not as a slash.
  const std::vector<std::string> segments = {"a/b", "..", ".", "x.json?y", "%2F", "ünï ✓", "#$[]", "a b&auth=z", "a"};
  for (std::size_t i = 0; i < segments.size(); ++i)
    ASSERT_TRUE(set({"Users", segments[i]}, static_cast<int>(i))) << segments[i];

  const auto users = get({"Users"});
  ASSERT_TRUE(users) << users.error();
  ASSERT_TRUE(users.value().is_object());
  // Every segment was written with its own index, so two segments landing on one node would show
  // as a smaller count here and as a wrong number in the loop below.
  EXPECT_EQ(users.value().size(), segments.size());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    SCOPED_TRACE(segments[i]);
    ASSERT_TRUE(users.value().contains(segments[i]));
    EXPECT_EQ(users.value()[segments[i]], static_cast<int>(i));
    EXPECT_EQ(get({"Users", segments[i]}).value(), static_cast<int>(i));
  }
  // Nothing escaped its parent.
  const auto root = get({});
  ASSERT_TRUE(root);
  EXPECT_EQ(root.value().size(), 1u);
}

TEST_P(CloudTreeContract, InvalidPathsAreRefused) {
  // An empty segment, alone or below a valid one, then a path one level too deep and a segment one
  // byte too long, each just past its limit.
  const std::vector<TreePath> paths = {{"Users", ""}, {""}, TreePath(tree::max_depth + 1, "d"),
                                       {"Users", std::string(tree::max_segment_bytes + 1, 'k')}};
  for (const auto& path : paths) {
    EXPECT_FALSE(get(path));
    EXPECT_FALSE(set(path, 1));
    EXPECT_FALSE(transact_now(queue_, *tree_, path, increment));
  }
  // The root is still null, so none of the refused writes or transactions stored anything, not
  // even a parent node.
  EXPECT_TRUE(get({}).value().is_null());
}

// The result carries the value that was committed, not the one that was read: null gives 1, and 41
// gives 42. The read at the end confirms that the stored value is the reported one.
TEST_P(CloudTreeContract, TransactionCommitsAndReportsTheValue) {
  auto first = transact_now(queue_, *tree_, {"Users", "bob"}, increment);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first.value(), 1);

  ASSERT_TRUE(set({"Users", "bob"}, 41));
  auto next = transact_now(queue_, *tree_, {"Users", "bob"}, increment);
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(next.value(), 42);
  EXPECT_EQ(get({"Users", "bob"}).value(), 42);
}

TEST_P(CloudTreeContract, AbortedTransactionChangesNothing) {
  ASSERT_TRUE(set({"Users", "bob"}, 9));
  // An empty optional from the update means abort. The caller sees a failed Result, and the 9
  // stays in place.
  auto aborted = transact_now(queue_, *tree_, {"Users", "bob"}, [](const json&) { return std::optional<json>(); });
  EXPECT_FALSE(aborted);
  EXPECT_EQ(get({"Users", "bob"}).value(), 9);
}

// The three operations are issued back to back without draining. Completions must come in the same
// order, and the read must see the second write, so it yields 2 and not 1.
TEST_P(CloudTreeContract, OperationsApplyInTheOrderIssued) {
  std::vector<int> order;
  tree_->set({"v"}, 1, [&](Result<void>) { order.push_back(1); });
  tree_->set({"v"}, 2, [&](Result<void>) { order.push_back(2); });
  std::optional<json> seen;
  tree_->get({"v"}, [&](Result<json> r) {
    order.push_back(3);
    if (r) seen = r.value();
  });
  ASSERT_TRUE(test::drain_until(queue_, [&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(seen, json(2));
}

// All 20 transactions are outstanding at once. If two of them read the same value before either
// wrote, one increment would vanish and the total would fall below 20.
TEST_P(CloudTreeContract, ConcurrentIncrementsOfOneClientAllCount) {
  increment_concurrently(queue_, {tree_.get()}, {"Users", "bob"}, 20);
  EXPECT_EQ(get({"Users", "bob"}).value(), 20);
}

// A completion must not run inside the call that issued it, even if the answer is ready at once.
// Callers can thus finish their own set-up before the callback touches it.
TEST_P(CloudTreeContract, CompletionsWaitForTheNextDrain) {
  bool called = false;
  tree_->get({"Users"}, [&](Result<json>) { called = true; });
  EXPECT_FALSE(called);
  ASSERT_TRUE(test::drain_until(queue_, [&] { return called; }));
}

INSTANTIATE_TEST_SUITE_P(Adapters, CloudTreeContract, testing::Values(Adapter::embedded, Adapter::rest),
                         [](const auto& case_info) { return case_info.param == Adapter::rest ? "Rest" : "Embedded"; });

// --- RestTree ---------------------------------------------------------------

class RestTreeTest : public testing::Test {
 protected:
  // An empty address stands for the fixture's own server. A test that really wants an empty
  // address has to clear base_url on the returned settings.
  RestTreeSettings settings(std::string base_url = {}) const {
    RestTreeSettings s;
    s.base_url = base_url.empty() ? server_.url() : base_url;
    s.token = kToken;
    s.allow_insecure_http = true;
    return s;
  }

  MainThreadQueue queue_;
  test::LoopbackTreeServer server_{kToken};
};

// The token contains characters such as & and = that would split a query string. The server
// reading back exactly kToken shows they were escaped, and the path check shows that nothing of
// the token went in front of the question mark.
TEST_F(RestTreeTest, TokenTravelsOnlyAsTheAuthParameter) {
  RestTree tree(queue_, settings());
  ASSERT_TRUE(set_now(queue_, tree, {"Users", "bob"}, 5));
  ASSERT_TRUE(get_now(queue_, tree, {"Users", "bob"}));
  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& request : seen) {
    EXPECT_EQ(request.auth, kToken);
    const std::string path = request.target.substr(0, request.target.find('?'));
    EXPECT_EQ(path, "/Users/bob.json");
  }
}

// The status 401 has to be in the message so that the failure can be diagnosed, while the token
// that was sent must not be.
TEST_F(RestTreeTest, WrongTokenIsAnErrorThatDoesNotQuoteIt) {
  RestTreeSettings s = settings();
  s.token = "wrong-secret-123";
  RestTree tree(queue_, s);
  const auto read = get_now(queue_, tree, {"Users", "bob"});
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find("401"), std::string::npos) << read.error();
  EXPECT_EQ(read.error().find("wrong-secret-123"), std::string::npos);
}

struct TreeFaultCase {
  test::Fault fault;
  bool set_fails;  // a write ignores the reply body, so bad JSON does not fail it
};

class RestTreeFaults : public RestTreeTest, public testing::WithParamInterface<TreeFaultCase> {};

TEST_P(RestTreeFaults, EveryOperationReportsAnErrorAndTheClientRecovers) {
  RestTreeSettings s = settings();
  s.timeout_ms = 300;
  // The reply comes after 1500 ms and the client gives up after 300 ms, so slow_reply reaches the
  // test as a timeout. The other faults are not affected by the delay.
  server_.server().slow_delay = std::chrono::milliseconds(1500);
  RestTree tree(queue_, s);
  server_.put({"Users", "bob"}, 3);
  server_.set_fault(GetParam().fault);

  const auto read = get_now(queue_, tree, {"Users", "bob"});
  const auto written = set_now(queue_, tree, {"Users", "bob"}, 4);
  const auto counted = transact_now(queue_, tree, {"Users", "bob"}, increment);
  EXPECT_FALSE(read);
  // For malformed_json set_fails is false, so the write must succeed although the read and the
  // transaction, which need the body, fail.
  EXPECT_EQ(written.ok(), !GetParam().set_fails);
  EXPECT_FALSE(counted);
  for (const std::string& error : {read.error(), written.error(), counted.error()}) {
    EXPECT_EQ(error.find(kToken), std::string::npos) << error;
    // A request URL carries the token in escaped form, so an error quoting the URL would get past
    // a search for the raw text alone.
    EXPECT_EQ(error.find(tree::encode_segment(kToken)), std::string::npos) << error;
  }

  // A slow reply may still land later, so check recovery on another node.
  server_.set_fault(test::Fault::none);
  server_.put({"Users", "alice"}, 9);
  const auto after = get_now(queue_, tree, {"Users", "alice"});
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after.value(), 9);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RestTreeFaults,
    testing::Values(TreeFaultCase{test::Fault::status_500, true}, TreeFaultCase{test::Fault::status_503, true},
                    TreeFaultCase{test::Fault::slow_reply, true}, TreeFaultCase{test::Fault::malformed_json, false},
                    TreeFaultCase{test::Fault::close_mid_reply, true}, TreeFaultCase{test::Fault::redirect, true},
                    TreeFaultCase{test::Fault::oversized_body, true}, TreeFaultCase{test::Fault::oversized_chunked, true}),
    [](const auto& case_info) { return std::string(test::fault_name(case_info.param.fault)); });

TEST_F(RestTreeTest, RefusedConnectionIsAnError) {
  // Supplies an address where connections are refused.
  test::ClosedPort nothing;
  RestTree tree(queue_, settings(nothing.url()));
  const auto read = get_now(queue_, tree, {"Users", "bob"});
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().find(kToken), std::string::npos);
}

TEST_F(RestTreeTest, UnsafeAddressesAreRefusedWithoutARequest) {
  struct Case {
    std::string base_url;
    bool allow_insecure_http;
  };
  // In turn: plain http without permission, two other schemes, a base address that already has a
  // query, one with a fragment, and an empty one. A query or fragment would swallow the node path
  // appended after it.
  const std::vector<Case> cases = {{server_.url(), false},
                                   {"ftp://127.0.0.1/", true},
                                   {"file:///etc", true},
                                   {server_.url() + "/?x=1", true},
                                   {server_.url() + "#frag", true},
                                   {"", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base_url);
    RestTreeSettings s = settings(c.base_url);
    // settings() replaces an empty address by the server's, so the empty case has to be restored
    // here.
    if (c.base_url.empty()) s.base_url.clear();
    s.allow_insecure_http = c.allow_insecure_http;
    RestTree tree(queue_, s);
    EXPECT_FALSE(get_now(queue_, tree, {"Users"}));
    EXPECT_FALSE(set_now(queue_, tree, {"Users"}, 1));
  }
  // The refusal must come before any traffic; a request that was sent and then failed would appear
  // in this list.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(RestTreeTest, UntrustedCertificateIsRefused) {
  // This server's certificate comes from an authority the client has not been told about, so the
  // connection must fail for reads and writes alike.
  test::LoopbackTlsServer tls;
  RestTreeSettings s = settings(tls.url());
  s.allow_insecure_http = false;
  RestTree tree(queue_, s);
  EXPECT_FALSE(get_now(queue_, tree, {"Users"}));
  EXPECT_FALSE(set_now(queue_, tree, {"Users"}, 1));
}

// Every failure says so in one log line: what failed, the host and the node, never the token.
TEST_F(RestTreeTest, EachFailureIsOneLogLineNamingHostAndNodeButNotTheToken) {
  test::LoopbackTlsServer tls;
  struct Case {
    const char* what;
    // Left empty, it selects the fixture's server, which is the one that can produce the fault
    // below.
    std::string base_url;
    test::Fault fault;
    // Text the log line must contain. "onnect" lacks its first letter so that it matches with
    // either a capital or a small c.
    const char* words;
  };
  const Case cases[] = {
      {"untrusted certificate", tls.url(), test::Fault::none, "certificate"},
      {"refused connection", "http://127.0.0.1:1", test::Fault::none, "onnect"},
      {"server error", "", test::Fault::status_500, "500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.set_fault(c.fault);
    RestTreeSettings s = settings(c.base_url);
    s.allow_insecure_http = c.base_url.rfind("https", 0) != 0;
    test::LogCapture log;
    {
      // The client lives in its own scope and is gone before the log is read, so a second warning
      // written during its shutdown would be counted as well.
      RestTree tree(queue_, s);
      EXPECT_FALSE(get_now(queue_, tree, {"Users", "Pilot"}));
    }
    const auto lines = log.lines("warning");
    ASSERT_EQ(lines.size(), 1u);
    const std::string host = (c.base_url.empty() ? server_.url() : c.base_url).substr(c.base_url.rfind("https", 0) == 0 ? 8 : 7);
    EXPECT_NE(lines[0].find(host + "/Users/Pilot"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.words), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find(kToken), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find(tree::encode_segment(kToken)), std::string::npos) << lines[0];
  }
  server_.set_fault(test::Fault::none);
}

// A service with a private authority is trusted once its bundle is given.
TEST_F(RestTreeTest, PrivateAuthorityIsTrustedThroughItsCaFile) {
  test::LoopbackTlsServer tls;
  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's bundle.
  const std::string bundle = (std::filesystem::temp_directory_path() / ("ob-tree-ca-" + std::to_string(getpid()) + ".pem")).string();
  tls.write_ca_file(bundle);
  RestTreeSettings s = settings(tls.url());
  s.allow_insecure_http = false;
  s.ca_file = bundle;
  RestTree tree(queue_, s);
  auto read = get_now(queue_, tree, {"Users"});
  EXPECT_TRUE(read) << read.error();
  std::filesystem::remove(bundle);
}

TEST_F(RestTreeTest, TransactionRetriesWithTheFreshValueAfterAConflict) {
  RestTree tree(queue_, settings());
  server_.put({"Users", "bob"}, 1);
  std::atomic<int> calls{0};
  auto result = transact_now(queue_, tree, {"Users", "bob"}, [&](const json& current) {
    // The client has read 1 when this write puts 100 on the server. Its attempt to store 2 is then
    // refused as a conflict, it reads 100, calls the update again and commits 101: two calls, one
    // conflict.
    if (calls++ == 0) server_.put({"Users", "bob"}, 100);  // another writer gets in first
    return increment(current);
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result.value(), 101);
  EXPECT_EQ(server_.value({"Users", "bob"}), 101);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(server_.conflicts(), 1);
  bool conditional = false;
  for (const auto& request : server_.requests()) {
    if (request.method == "GET") {
      // The client needs the ETag from the read to make its write conditional through If-Match;
      // without it a rival's write could be overwritten unnoticed.
      EXPECT_TRUE(request.etag_requested);
    }
    if (request.method == "PUT") conditional = !request.if_match.empty();
  }
  EXPECT_TRUE(conditional);
}

TEST_F(RestTreeTest, TransactionGivesUpAfterTheAttemptLimit) {
  RestTreeSettings s = settings();
  s.max_transaction_attempts = 3;
  RestTree tree(queue_, s);
  std::atomic<int> calls{0};
  auto result = transact_now(queue_, tree, {"Users", "bob"}, [&](const json& current) {
    // The rival writes 1000, 1001 and 1002, each after the client's read and before its write, so
    // all three attempts conflict. The client must then report a failure instead of trying a
    // fourth time.
    server_.put({"Users", "bob"}, 1000 + calls++);  // always beaten
    return increment(current);
  });
  EXPECT_FALSE(result);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(server_.value({"Users", "bob"}), 1002);
}

// Separate clients share no request order, so only the conditional writes protect the count: 7 + 5
// * 20 = 107. The attempt limit is left at its default, and a client that ran out of attempts
// would be reported as an error.
TEST_F(RestTreeTest, FiveClientsIncrementingOneRecordLoseNothing) {
  server_.put({"Users", "bob"}, 7);
  std::vector<std::unique_ptr<RestTree>> clients;
  std::vector<CloudTree*> trees;
  for (int i = 0; i < 5; ++i) {
    clients.push_back(std::make_unique<RestTree>(queue_, settings()));
    trees.push_back(clients.back().get());
  }
  increment_concurrently(queue_, trees, {"Users", "bob"}, 20);
  EXPECT_EQ(server_.value({"Users", "bob"}), 107);
}

TEST_F(RestTreeTest, DestroyingWithRequestsInFlightCallsNothing) {
  server_.set_fault(test::Fault::slow_reply);
  server_.server().slow_delay = std::chrono::seconds(5);
  bool called = false;
  {
    RestTree tree(queue_, settings());
    tree.get({"Users"}, [&](Result<json>) { called = true; });
    tree.set({"Users"}, 1, [&](Result<void>) { called = true; });
    // Waits until a request has reached the server, so that the client is destroyed with work
    // really in flight. The five-second delay keeps the reply from arriving first.
    ASSERT_TRUE(test::drain_until(queue_, [&] { return server_.server().received() > 0; }));
  }
  // A completion posted during destruction would run here; the callbacks must be dropped, not
  // called with an error.
  queue_.drain();
  EXPECT_FALSE(called);
}

// --- EmbeddedTree -----------------------------------------------------------

class EmbeddedTreeTest : public testing::Test {
 protected:
  // No test here creates the data folder, so opening the file has to cope with a missing parent.
  std::string file() const { return (dir_.path() / "data" / "tree.db").string(); }

  MainThreadQueue queue_;
  TempDir dir_;
};

// The first tree is closed before the second one opens the file, so the values can only come from
// disk.
TEST_F(EmbeddedTreeTest, ValuesSurviveReopening) {
  {
    EmbeddedTree tree(queue_, file());
    ASSERT_TRUE(tree.open_error().empty()) << tree.open_error();
    ASSERT_TRUE(set_now(queue_, tree, {"Users", "bob"}, 41));
    ASSERT_TRUE(set_now(queue_, tree, {"Leader_S", "bob"}, "player.one"));
  }
  EmbeddedTree reopened(queue_, file());
  EXPECT_EQ(get_now(queue_, reopened, {"Users", "bob"}).value(), 41);
  EXPECT_EQ(get_now(queue_, reopened, {"Leader_S", "bob"}).value(), "player.one");
}

// Each instance opens the file for itself, so reading and writing back must be one step in the
// database and not just within an instance: 7 + 2 * 50 = 107. The total is read through the
// instance that did not write the 7.
TEST_F(EmbeddedTreeTest, TwoInstancesOnOneFileLoseNoIncrement) {
  EmbeddedTree first(queue_, file());
  EmbeddedTree second(queue_, file());
  ASSERT_TRUE(set_now(queue_, first, {"Users", "bob"}, 7));
  increment_concurrently(queue_, {&first, &second}, {"Users", "bob"}, 50);
  EXPECT_EQ(get_now(queue_, second, {"Users", "bob"}).value(), 107);
}

TEST_F(EmbeddedTreeTest, UnopenableFileReportsErrorsThroughTheQueue) {
  fs::create_directories(dir_.path() / "taken");
  EmbeddedTree tree(queue_, (dir_.path() / "taken").string());  // a folder, not a file
  // A failed open does not throw. The tree exists, keeps the reason in open_error(), and still
  // answers each operation with a failure through the queue, so callers need no separate path.
  EXPECT_FALSE(tree.open_error().empty());
  const auto read = get_now(queue_, tree, {"Users"});
  ASSERT_FALSE(read);
  EXPECT_FALSE(set_now(queue_, tree, {"Users"}, 1));
}

TEST_F(EmbeddedTreeTest, UnreadableStoredValueIsAnError) {
  EmbeddedTree tree(queue_, file());
  ASSERT_TRUE(set_now(queue_, tree, {"Users", "bob"}, 1));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
  // Damages the value behind the tree's back through a second connection. The statement relies on
  // the table's layout and on paths stored with a leading slash.
  ASSERT_EQ(sqlite3_exec(db, "UPDATE tree_nodes SET value = '{not json' WHERE path = '/Users/bob'", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  // Confirms that the row was found; a change in how paths are stored would otherwise look like a
  // missing error in the read below.
  EXPECT_EQ(sqlite3_changes(db), 1);
  sqlite3_close(db);
  EXPECT_FALSE(get_now(queue_, tree, {"Users", "bob"}));
  // A write replaces it.
  ASSERT_TRUE(set_now(queue_, tree, {"Users", "bob"}, 2));
  EXPECT_EQ(get_now(queue_, tree, {"Users", "bob"}).value(), 2);
}

}  // namespace
}  // namespace ob
