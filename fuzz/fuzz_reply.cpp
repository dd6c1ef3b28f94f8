// Replies of the online services: any bytes as the body of a tree read and of an exchange reply,
// any status, any header set, and raw bytes in place of an HTTP reply, served by a loopback
// server to the real tree and form clients. Every request completes exactly once, on the main
// thread (at a drain, never inside the call); a clean reply is judged by its status and body as
// the client promises; nothing crashes or hangs.
#include "fuzz_replies.hpp"
#include "fuzz_support.hpp"
#include "platform/http_form.hpp"
#include "platform/online_tree.hpp"
#include "support/loopback_raw_server.hpp"

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <thread>

namespace {

using nlohmann::json;
using ob::fuzz::make_reply;
using ob::fuzz::Reply;
using ob::fuzz::success_status;

struct Clients {
  ob::test::LoopbackRawServer server;
  ob::MainThreadQueue queue;
  std::unique_ptr<ob::RestTree> tree;
  std::unique_ptr<ob::FormPoster> forms;

  Clients() {
    ob::RestTreeSettings t;
    t.base_url = server.url("");
    t.allow_insecure_http = true;
    t.connect_timeout_ms = 1000;
    t.timeout_ms = 2000;
    t.max_body_bytes = 64 << 10;
    t.max_transaction_attempts = 3;
    tree = std::make_unique<ob::RestTree>(queue, t);
    ob::FormPosterSettings f;
    f.allow_insecure_http = true;
    f.connect_timeout_ms = 1000;
    f.timeout_ms = 2000;
    f.max_body_bytes = 64 << 10;
    forms = std::make_unique<ob::FormPoster>(queue, f);
  }
};

Clients& clients() {
  static Clients* c = new Clients();  // lives for the whole run; its threads end with the process
  return *c;
}

// Drains the queue until `done`; a completion that never comes is a fault (a hang).
template <class T>
T wait_for(std::optional<T>& slot, int& calls) {
  auto& c = clients();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!slot) {
    c.queue.drain();
    if (slot) break;
    if (std::chrono::steady_clock::now() > give_up) ob::fuzz::fault("a request never completed");
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  c.queue.drain();  // a second completion would arrive by now
  ob::fuzz::check(calls == 1, "a request completed " + std::to_string(calls) + " times");
  return std::move(*slot);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ob::fuzz::quiet_logs();
  clients();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int target = in.ConsumeIntegralInRange(0, 4);
  std::vector<Reply> replies;
  const int count = target == 2 ? in.ConsumeIntegralInRange(1, 4) : 1;  // a transaction asks again
  for (int i = 0; i < count; ++i) replies.push_back(make_reply(in));

  // The reply body alone, through the tree's parser and the code that uses what it returns.
  for (const Reply& r : replies) {
    auto parsed = ob::tree::parse_reply(r.body);
    if (parsed) {
      (void)ob::tree::to_text(ob::tree::normalized(parsed.value()));
    } else {
      ob::fuzz::check(!parsed.error().empty(), "a parse failure without a reason");
    }
  }
  if (target == 4) return 0;

  auto& c = clients();
  auto served = std::make_shared<std::atomic<size_t>>(0);
  c.server.set_responder([replies, served](const std::string&) {
    const size_t i = std::min(served->fetch_add(1), replies.size() - 1);
    return ob::test::RawReply{replies[i].bytes, replies[i].end};
  });
  const Reply& first = replies.front();
  int calls = 0;

  switch (target) {
    case 0: {  // a tree read
      std::optional<ob::Result<json>> got;
      c.tree->get({"Users", "Ann"}, [&](ob::Result<json> r) {
        ++calls;
        got.emplace(std::move(r));
      });
      ob::fuzz::check(calls == 0, "a tree read completed inside the call");
      auto r = wait_for(got, calls);
      if (first.clean) {
        auto parsed = ob::tree::parse_reply(first.body);
        const bool should = success_status(first.status) && parsed.ok();
        ob::fuzz::check(r.ok() == should, "a clean tree reply with status " + std::to_string(first.status) +
                                              " was judged " + (r.ok() ? "a success" : "a failure: " + r.error()));
        if (should) ob::fuzz::check(r.value() == parsed.value(), "a tree read changed the value it was given");
      }
      if (r.ok()) ob::fuzz::check(success_status(first.status) || !first.clean, "a failed status read as a value");
      break;
    }
    case 1: {  // a tree write
      std::optional<ob::Result<void>> got;
      c.tree->set({"Leader_S", "Ann"}, json("id-1"), [&](ob::Result<void> r) {
        ++calls;
        got.emplace(std::move(r));
      });
      auto r = wait_for(got, calls);
      if (first.clean)
        ob::fuzz::check(r.ok() == success_status(first.status),
                        "a clean write reply with status " + std::to_string(first.status) + " was judged " +
                            (r.ok() ? "a success" : "a failure: " + r.error()));
      break;
    }
    case 2: {  // a credit: read, then a conditional write
      std::optional<ob::Result<json>> got;
      c.tree->transaction(
          {"Users", "Ann"},
          [](const json& current) -> std::optional<json> {
            if (current.is_number_integer()) return json(current.get<int64_t>() + 1);
            return json(1);
          },
          [&](ob::Result<json> r) {
            ++calls;
            got.emplace(std::move(r));
          });
      auto r = wait_for(got, calls);
      if (r.ok()) ob::fuzz::check(r.value().is_number_integer(), "a credit committed something that is not a count");
      break;
    }
    default: {  // an exchange request
      std::optional<ob::Result<std::string>> got;
      c.forms->post(c.server.url("/CheckData/CheckData.php"), {{"ID", "Ann"}}, [&](ob::Result<std::string> r) {
        ++calls;
        got.emplace(std::move(r));
      });
      ob::fuzz::check(calls == 0, "a form post completed inside the call");
      auto r = wait_for(got, calls);
      if (first.clean) {
        ob::fuzz::check(r.ok() == success_status(first.status),
                        "a clean exchange reply with status " + std::to_string(first.status) + " was judged " +
                            (r.ok() ? "a success" : "a failure: " + r.error()));
        if (r.ok()) ob::fuzz::check(r.value() == first.body, "an exchange reply body changed on the way");
      }
      break;
    }
  }
  return 0;
}
