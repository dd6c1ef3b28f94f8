// Network faults for the tree and form clients, served byte for byte by a loopback server:
// refused connections, resets and cut-off bodies, replies after the timeout, server errors,
// redirects to another host and oversized bodies. Each is one error delivered once on the main
// thread; the frame loop keeps running while a request hangs; and a thousand requests leave no
// thread or file handle behind.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dirent.h>

#include <thread>

#include "platform/engine_setup.hpp"
#include "platform/http_form.hpp"
#include "platform/online_tree.hpp"
#include "platform/scene_loader.hpp"
#include "platform/stores.hpp"
#include "support/loopback_raw_server.hpp"
#include "support/loopback_server.hpp"
#include "support/loopback_wait.hpp"
#include "support/raw_faults.hpp"

namespace ob {
namespace {

using nlohmann::json;
using test::FaultCase;
using test::fault_cases;
using test::LoopbackRawServer;
using test::RawReply;

constexpr long kTimeoutMs = 300;
constexpr size_t kMaxBody = test::kFaultMaxBody;

int count_entries(const char* dir) {
  int n = 0;
  if (DIR* d = opendir(dir)) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n - (std::string(dir) == "/proc/self/fd" ? 1 : 0);  // the directory handle itself
}
int threads_now() { return count_entries("/proc/self/task"); }
int handles_now() { return count_entries("/proc/self/fd"); }

class NetFaults : public testing::Test {
 protected:
  RestTreeSettings tree_settings(const std::string& url) const {
    RestTreeSettings s;
    s.base_url = url;
    s.allow_insecure_http = true;
    s.timeout_ms = kTimeoutMs;
    s.max_body_bytes = kMaxBody;
    s.max_transaction_attempts = 3;
    return s;
  }
  FormPosterSettings form_settings() const {
    FormPosterSettings s;
    s.allow_insecure_http = true;
    s.timeout_ms = kTimeoutMs;
    s.max_body_bytes = kMaxBody;
    return s;
  }

  // Runs one request; returns its error ("" on success). Fails the test unless the completion
  // came exactly once, on this thread, and not inside the call.
  template <class R, class Start>
  std::string run(Start start) {
    int calls = 0;
    std::optional<R> got;
    const auto me = std::this_thread::get_id();
    start([&](R r) {
      ++calls;
      EXPECT_EQ(std::this_thread::get_id(), me) << "a completion ran off the main thread";
      got.emplace(std::move(r));
    });
    EXPECT_EQ(calls, 0) << "completed inside the call";
    EXPECT_TRUE(test::drain_until(queue_, [&] { return got.has_value(); })) << "no completion";
    queue_.drain();
    EXPECT_EQ(calls, 1);
    if (!got) return "no completion";
    return got->ok() ? std::string() : (got->error().empty() ? "?" : got->error());
  }

  std::string tree_get(RestTree& t) {
    return run<Result<json>>([&](auto done) { t.get({"Users", "Ann"}, done); });
  }
  std::string tree_set(RestTree& t) {
    return run<Result<void>>([&](auto done) { t.set({"Leader_S", "Ann"}, "id-7", done); });
  }
  std::string tree_credit(RestTree& t) {
    return run<Result<json>>([&](auto done) {
      t.transaction(
          {"Users", "Ann"}, [](const json& v) -> std::optional<json> { return v.is_number() ? v.get<int>() + 1 : 1; },
          done);
    });
  }
  std::string form_post(FormPoster& f, const std::string& url) {
    return run<Result<std::string>>([&](auto done) { f.post(url + "CheckData/CheckData.php", {{"ID", "Ann"}}, done); });
  }

  MainThreadQueue queue_;
  LoopbackRawServer server_;
  LoopbackRawServer other_host_;  // must never be asked: redirects are not followed
};

TEST_F(NetFaults, EachFaultIsOneErrorAndTheClientsRecover) {
  test::ClosedPort closed;
  for (const FaultCase& c : fault_cases()) {
    SCOPED_TRACE(c.name);
    const std::string url = c.refused ? closed.url() + "/" : server_.url("/");
    if (c.reply) {
      const std::string other = other_host_.url("/elsewhere");
      server_.set_responder([&c, other](const std::string&) { return c.reply(other); });
    }
    RestTree tree(queue_, tree_settings(url.substr(0, url.size() - 1)));
    FormPoster forms(queue_, form_settings());
    for (const std::string& error : {tree_get(tree), tree_set(tree), tree_credit(tree), form_post(forms, url)}) {
      EXPECT_FALSE(error.empty()) << "a fault was taken for a success";
    }
    if (c.late) server_.release();
  }
  EXPECT_EQ(other_host_.received(), 0) << "a redirect was followed to another host";

  // The same server answering properly again: every client works.
  server_.set_responder([](const std::string& request) {
    if (request.rfind("POST", 0) == 0) return RawReply{test::http_reply(200, "true")};
    return RawReply{test::http_reply(200, "41", "ETag: \"e1\"\r\n")};
  });
  RestTree tree(queue_, tree_settings(server_.url("")));
  FormPoster forms(queue_, form_settings());
  EXPECT_EQ(tree_get(tree), "");
  EXPECT_EQ(tree_set(tree), "");
  EXPECT_EQ(tree_credit(tree), "");
  EXPECT_EQ(form_post(forms, server_.url("/")), "");
}

TEST_F(NetFaults, FramesKeepRunningWhileRequestsHang) {
  server_.set_responder([](const std::string&) { return RawReply{"", RawReply::End::hold}; });
  MemoryStore store;
  EngineConfig config;
  config.scenes_dir = OREBASE_SOURCE_SCENES;
  config.tree_url = server_.url("");
  config.allow_insecure_http = true;
  config.network = true;
  Engine engine(config, store);
  auto scene = load_scene_text(&engine, R"({"objects":[{"id":"a"}]})", "hang.json", "hang", 1);
  ASSERT_TRUE(scene.world) << scene.error;
  engine.adopt(std::move(scene.world));

  int tree_done = 0, form_done = 0;
  engine.tree().get({"Users", "Ann"}, [&](Result<json> r) {
    EXPECT_FALSE(r.ok());
    ++tree_done;
  });
  engine.forms().post(server_.url("/CheckData/CheckData.php"), {{"ID", "Ann"}}, [&](Result<std::string> r) {
    EXPECT_FALSE(r.ok());
    ++form_done;
  });
  ASSERT_TRUE(test::drain_until(queue_, [&] { return server_.holding(); }));  // the tree's request is held

  // Two seconds of game time while the server says nothing: every frame returns, none of the
  // requests completes.
  const double before = engine.world()->time().time;
  for (int i = 0; i < 120; ++i) engine.frame();
  EXPECT_NEAR(engine.world()->time().time - before, 2.0, 1e-3);
  EXPECT_TRUE(server_.holding());
  EXPECT_EQ(tree_done, 0);
  EXPECT_EQ(form_done, 0);

  // Released: the held request fails (the server just closes), the form post follows, and
  // both complete once, during frames.
  server_.set_responder([](const std::string&) { return RawReply{test::http_reply(503, "")}; });
  server_.release();
  for (int i = 0; i < 100000 && (tree_done == 0 || form_done == 0); ++i) {
    engine.frame();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  for (int i = 0; i < 10; ++i) engine.frame();
  EXPECT_EQ(tree_done, 1);
  EXPECT_EQ(form_done, 1);
}

TEST_F(NetFaults, AThousandRequestsLeaveNoThreadOrHandleBehind) {
  test::ClosedPort closed;
  const auto cases = fault_cases();
  // Warm up the HTTP library once, so its lasting set-up is not counted as a leak.
  {
    RestTree tree(queue_, tree_settings(server_.url("")));
    tree_get(tree);
  }
  ASSERT_TRUE(test::drain_until(queue_, [&] { return server_.idle(); }));
  const int threads_before = threads_now();
  const int handles_before = handles_now();

  constexpr int kRequests = 1000;
  int errors = 0, successes = 0, late = 0;
  int max_threads = 0;
  const std::string other = other_host_.url("/elsewhere");
  for (int round = 0; round < kRequests / 100; ++round) {
    // New clients every hundred requests: their worker threads must end with them.
    RestTree tree(queue_, tree_settings(server_.url("")));
    RestTree refused_tree(queue_, tree_settings(closed.url()));
    FormPoster forms(queue_, form_settings());
    for (int i = 0; i < 100; ++i) {
      const int n = round * 100 + i;
      // One slow fault per round is enough: each costs the timeout.
      size_t which = static_cast<size_t>(n) % (cases.size() + 1);
      if (which < cases.size() && cases[which].late && i >= static_cast<int>(cases.size())) which = cases.size();
      const FaultCase* c = which < cases.size() ? &cases[which] : nullptr;
      if (c && c->reply) {
        server_.set_responder([c, other](const std::string&) { return c->reply(other); });
      } else if (!c) {
        server_.set_responder([](const std::string&) { return RawReply{test::http_reply(200, "5", "ETag: \"x\"\r\n")}; });
      }
      RestTree& t = c && c->refused ? refused_tree : tree;
      std::string error;
      switch (n % 4) {
        case 0: error = tree_get(t); break;
        case 1: error = tree_set(t); break;
        case 2: error = tree_credit(t); break;
        default: error = form_post(forms, c && c->refused ? closed.url() + "/" : server_.url("/")); break;
      }
      if (c) {
        EXPECT_FALSE(error.empty()) << c->name;
        ++errors;
      } else {
        EXPECT_EQ(error, "");
        ++successes;
      }
      if (c && c->late) {
        ++late;
        server_.release();
      }
    }
    max_threads = std::max(max_threads, threads_now());
  }
  ASSERT_TRUE(test::drain_until(queue_, [&] { return server_.idle(); }));
  const int thread_leak = threads_now() - threads_before;
  const int handle_leak = handles_now() - handles_before;

  RecordProperty("requests", kRequests);
  RecordProperty("errors", errors);
  RecordProperty("thread_leak", thread_leak);
  RecordProperty("handle_leak", handle_leak);
  std::printf("network faults: %d requests (%d faults, %d of them past the timeout, %d answered), threads %d -> %d "
              "(at most %d), handles %d -> %d, %d threads and %d handles leaked\n",
              kRequests, errors, late, successes, threads_before, threads_now(), max_threads, handles_before,
              handles_now(), thread_leak, handle_leak);
  EXPECT_EQ(errors + successes, kRequests);
  EXPECT_EQ(thread_leak, 0);
  EXPECT_EQ(handle_leak, 0);
  EXPECT_EQ(other_host_.received(), 0);
}

}  // namespace
}  // namespace ob
