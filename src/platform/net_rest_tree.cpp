// RestTree: the online tree over the REST interface of a hosted realtime
// tree database. Requests run one after another on the tree's worker thread.
#include <chrono>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "platform/net_curl.hpp"
#include "platform/net_worker.hpp"
#include "platform/online_tree.hpp"
#include "platform/random_draws.hpp"
#include "platform/time.hpp"

namespace ob {
namespace {

using nlohmann::json;

bool is_success(long status) { return status >= 200 && status < 300; }

net::HttpLimits limits_of(const RestTreeSettings& settings) {
  net::HttpLimits limits;
  limits.connect_timeout_ms = settings.connect_timeout_ms;
  limits.timeout_ms = settings.timeout_ms;
  limits.max_body_bytes = settings.max_body_bytes;
  limits.allow_insecure_http = settings.allow_insecure_http;
  limits.ca_file = settings.ca_file;
  return limits;
}

// A short random pause after a lost conditional write, so that writers that
// collided do not collide again in lockstep.
void back_off(int attempt, const std::atomic<bool>& stopping) {
  thread_local std::mt19937 random(std::random_device{}());
  // The cap grows by 4 ms per attempt and stops at 250: 4 after the first lost write, 40 after the
  // tenth, 250 from the 63rd on.
  const int cap_ms = std::min(250, 4 * attempt);
  const int pause_ms = random_range(random, 0, cap_ms + 1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(pause_ms);
  // Sleeps in slices of 2 ms so that closing the tree cuts the pause short; the destructor waits
  // for this thread.
  while (!stopping && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Both fields must come from the same reply, because the ETag ties the later write to exactly this
// value.
struct Snapshot {
  json value;
  std::string etag;
};

}  // namespace

RestTree::RestTree(MainThreadQueue& queue, RestTreeSettings settings)
    : queue_(queue),
      settings_(std::move(settings)),
      alive_(std::make_shared<std::atomic<bool>>(true)),
      worker_(std::make_unique<NetWorker>()) {
  std::string& base = settings_.base_url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // run() appends the path and ".json" to the base, and behind a '?' or '#' they would no longer
  // be part of the address's path. The error is kept rather than thrown, and run() fails each
  // request with it.
  if (base.find_first_of("?#") != std::string::npos) {
    base_error_ = "tree address must not carry a query or fragment";
  } else if (auto checked = net::check_url(base, limits_of(settings_)); !checked) {
    base_error_ = "tree address: " + checked.error();
  }
}

bool RestTree::busy() { return !worker_->idle(); }

RestTree::~RestTree() {
  *alive_ = false;
  // Raises the stop flag that the jobs pass on, then joins. Jobs read settings_ through `this`, so
  // the thread must end before the members go; alive_ covers completions already queued.
  worker_.reset();
}

// Runs `work(url, stopping)` on the worker and hands its result to `done` on
// the main thread. The token is only ever inside `url`.
template <class T, class Done, class Work>
void RestTree::run(TreePath path, Done done, Work work) {
  worker_->submit([this, alive = alive_, path = std::move(path), done = std::move(done),
                   work = std::move(work)](const std::atomic<bool>& stopping) mutable {
    // Called on the spot, so that each early return lands in the one `result` that is logged and
    // posted below. A bad base or path fails here before a request is sent.
    Result<T> result = [&]() -> Result<T> {
      if (!base_error_.empty()) return Result<T>::failure(base_error_);
      if (auto checked = tree::check_path(path); !checked) return Result<T>::failure(checked.error());
      std::string url = settings_.base_url + '/';
      // {"Users", "a.b"} becomes "Users/a%2Eb", with ".json" added outside the encoding. An empty
      // path leaves just "/.json", which addresses the root.
      for (std::size_t i = 0; i < path.size(); ++i) url += (i ? "/" : "") + tree::encode_segment(path[i]);
      url += ".json";
      // Encoding keeps a '&' or '#' in the token from ending the parameter early.
      if (!settings_.token.empty()) url += "?auth=" + tree::encode_segment(settings_.token);
      return work(url, stopping);
    }();
    if (!result) {
      // One line per failure, for whoever wonders why a count did not change. The address in it
      // stops before the query, where the token is.
      std::string where = net::log_target(settings_.base_url);
      for (const std::string& segment : path) where += "/" + tree::encode_segment(segment);
      spdlog::warn("Online tree {}: {}", where, result.error());
    }
    queue_.post([alive, done = std::move(done), result = std::move(result)]() mutable {
      if (*alive && done) done(std::move(result));
    });
  });
}

void RestTree::get(TreePath path, GetDone done) {
  run<json>(std::move(path), std::move(done), [this](const std::string& url, const std::atomic<bool>& stopping) {
    auto reply = net::perform({"GET", url, {}, {}}, limits_of(settings_), stopping,
                              {settings_.token, tree::encode_segment(settings_.token)});
    if (!reply) return Result<json>::failure("tree read failed: " + reply.error());
    if (!is_success(reply.value().status))
      return Result<json>::failure("tree read failed: " + net::status_error(reply.value().status));
    auto value = tree::parse_reply(reply.value().body);
    if (!value) return Result<json>::failure("tree read failed: " + value.error());
    return value;
  });
}

void RestTree::set(TreePath path, json value, SetDone done) {
  // `body` is made while the job is being put together, on the caller's thread, so the job carries
  // finished text and not the JSON value.
  run<void>(std::move(path), std::move(done),
            [this, body = tree::to_text(value)](const std::string& url, const std::atomic<bool>& stopping) {
              auto reply = net::perform({"PUT", url, {"Content-Type: application/json"}, body},
                                        limits_of(settings_), stopping,
                                        {settings_.token, tree::encode_segment(settings_.token)});
              if (!reply) return Result<void>::failure("tree write failed: " + reply.error());
              if (!is_success(reply.value().status))
                return Result<void>::failure("tree write failed: " + net::status_error(reply.value().status));
              return Result<void>::success();
            });
}

// Reads the value with its ETag, computes the new one and writes it only if the ETag still
// matches. Say the value is 10 under ETag A and the update adds 5. If another writer stores 12
// under B first, the PUT of 15 is refused with 412, and the next round writes 17 against B.
void RestTree::transaction(TreePath path, Update update, TransactionDone done) {
  run<json>(std::move(path), std::move(done), [this, update = std::move(update)](const std::string& url,
                                                                               const std::atomic<bool>& stopping) {
    const net::HttpLimits limits = limits_of(settings_);
    const std::vector<std::string> secrets{settings_.token, tree::encode_segment(settings_.token)};
    auto fail = [](const std::string& why) { return Result<json>::failure("tree transaction failed: " + why); };

    auto read = [&]() -> Result<Snapshot> {
      auto reply = net::perform({"GET", url, {"X-Firebase-ETag: true"}, {}}, limits, stopping, secrets);
      if (!reply) return Result<Snapshot>::failure(reply.error());
      if (!is_success(reply.value().status)) return Result<Snapshot>::failure(net::status_error(reply.value().status));
      // Without an ETag the PUT would have nothing to be conditional on and could overwrite
      // another writer's change.
      if (reply.value().etag.empty()) return Result<Snapshot>::failure("server gave no ETag");
      auto value = tree::parse_reply(reply.value().body);
      if (!value) return Result<Snapshot>::failure(value.error());
      return Result<Snapshot>::success({std::move(value).value(), reply.value().etag});
    };

    if (!update) return fail("no update given");
    Result<Snapshot> snapshot = read();
    if (!snapshot) return fail(snapshot.error());
    const int limit = settings_.max_transaction_attempts;
    // With a limit of 0 or less the count never ends the loop; a successful write, a failure other
    // than a conflict, or closing the tree does.
    for (int attempt = 1; limit <= 0 || attempt <= limit; ++attempt) {
      std::optional<json> next;
      try {
        next = update(snapshot.value().value);
      } catch (...) {
        return fail("the update failed");
      }
      if (!next) return fail("aborted; value left unchanged");
      // `done` receives this value and not the server's answer, so it is first brought to the form
      // the tree keeps. An object holding only nulls becomes null here, and the PUT then deletes
      // the node.
      const json written = tree::normalized(*next);
      auto reply = net::perform(
          {"PUT", url, {"Content-Type: application/json", "if-match: " + snapshot.value().etag}, tree::to_text(written)},
          limits, stopping, secrets);
      // Ends the transaction instead of trying again: the server may have applied the PUT before
      // the reply was lost, and another round on a fresh value would apply the update twice.
      if (!reply) return fail(reply.error());
      const long status = reply.value().status;
      if (is_success(status)) return Result<json>::success(written);
      // Only 412, Precondition Failed, stands for a lost race; another status would not be cured
      // by a newer value.
      if (status != 412) return fail(net::status_error(status));

      // Someone else wrote first. The refusal normally carries the fresh
      // value and its ETag; otherwise read again.
      back_off(attempt, stopping);
      // back_off returns early when the tree is closing, and without this check the loop would go
      // on to another request.
      if (stopping) return fail("cancelled");
      auto fresh = tree::parse_reply(reply.value().body);
      // Both parts are needed, since a value without its own ETag cannot be written back
      // conditionally.
      if (fresh && !reply.value().etag.empty()) {
        snapshot = Result<Snapshot>::success({std::move(fresh).value(), reply.value().etag});
      } else {
        snapshot = read();
        if (!snapshot) return fail(snapshot.error());
      }
    }
    // Reached only with a positive limit, after that many refused writes.
    return fail("gave up after " + std::to_string(settings_.max_transaction_attempts) + " conflicting writes");
  });
}

}  // namespace ob
