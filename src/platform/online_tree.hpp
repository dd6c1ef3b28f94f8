#pragma once
// The online tree database: JSON values addressed by key segments, such as
// {"Users", <record key>}. Every operation completes later, on the main
// thread, through the MainThreadQueue given to the adapter; callbacks never
// run after the adapter is destroyed. Two adapters: EmbeddedTree (a local
// SQLite file) and RestTree (a hosted tree over HTTPS).
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/main_thread.hpp"
#include "platform/net_result.hpp"

namespace ob {

using TreePath = std::vector<std::string>;

class CloudTree {
 public:
  using GetDone = std::function<void(Result<nlohmann::json>)>;
  using SetDone = std::function<void(Result<void>)>;
  // Returns the new value for the node, or nullopt to leave it unchanged
  // (the transaction then reports an error). Must be a pure function of its
  // argument: it runs on a worker thread and may run several times when
  // other writers get in first.
  using Update = std::function<std::optional<nlohmann::json>(const nlohmann::json& current)>;
  using TransactionDone = std::function<void(Result<nlohmann::json>)>;

  virtual ~CloudTree() = default;

  // An absent node reads as JSON null.
  virtual void get(TreePath path, GetDone done) = 0;
  // Replaces the node; null (or an empty object) deletes it.
  virtual void set(TreePath path, nlohmann::json value, SetDone done) = 0;
  // Atomic read-modify-write: concurrent transactions on one node never lose
  // each other's changes. Reports the committed value.
  virtual void transaction(TreePath path, Update update, TransactionDone done) = 0;
  // Whether requests are still on their way (their completions not yet queued).
  virtual bool busy() { return false; }
};

namespace tree {

// Limits that keep a path from addressing something it should not: no empty
// segment (an empty nickname must not name the parent node), bounded depth
// and segment length.
inline constexpr std::size_t max_depth = 32;
inline constexpr std::size_t max_segment_bytes = 768;
Result<void> check_path(const TreePath& path);

// Percent-encodes one segment: only ALPHA, DIGIT, '-', '_' and '~' stay as
// they are, so '.', '/', '#', '$', '[', ']', '?' and '%' can never change
// which node or resource the segment addresses.
std::string encode_segment(const std::string& segment);

// The JSON text of a value, with invalid UTF-8 replaced instead of throwing.
std::string to_text(const nlohmann::json& value);

// Parses a reply body from a server; malformed or absurdly nested JSON is
// an error.
Result<nlohmann::json> parse_reply(const std::string& body);

// Firebase-style normal form: empty objects and null members vanish.
nlohmann::json normalized(const nlohmann::json& value);

}  // namespace tree

class NetWorker;

// The tree in a local SQLite file (WAL journal, one row per leaf value), for
// play without a hosted database. Instances on the same file, in this or
// another process, see each other's writes; transactions hold the file's
// write lock so concurrent credits are never lost.
class EmbeddedTree final : public CloudTree {
 public:
  // Opens or creates the file (and its folder). If that fails, every
  // operation reports why.
  EmbeddedTree(MainThreadQueue& queue, std::string file_path);
  ~EmbeddedTree() override;

  const std::string& open_error() const { return open_error_; }

  void get(TreePath path, GetDone done) override;
  void set(TreePath path, nlohmann::json value, SetDone done) override;
  void transaction(TreePath path, Update update, TransactionDone done) override;
  bool busy() override;

 private:
  struct Database;
  template <class T, class Done, class Work>
  void run(Done done, Work work);

  MainThreadQueue& queue_;
  std::shared_ptr<std::atomic<bool>> alive_;
  std::unique_ptr<Database> db_;  // used only on the worker thread
  std::string open_error_;
  std::unique_ptr<NetWorker> worker_;
};

struct RestTreeSettings {
  std::string base_url;  // https://<database host>, without a trailing ".json"
  std::string token;     // sent as auth=<token>; never logged or stored
  long connect_timeout_ms = 5000;
  long timeout_ms = 10000;
  std::size_t max_body_bytes = 1 << 20;
  bool allow_insecure_http = false;  // loopback test servers only
  std::string ca_file;               // authorities to trust instead of the system's (PEM)
  // Conditional writes a transaction tries before it gives up; 0: until it lands (or the
  // tree closes), so that a credit under heavy contention is never lost.
  int max_transaction_attempts = 0;
};

// A hosted realtime tree over its REST interface: GET and PUT of JSON at
// <base>/<segments>.json. Transactions are conditional writes (ETag and
// if-match) retried on conflict.
class RestTree final : public CloudTree {
 public:
  RestTree(MainThreadQueue& queue, RestTreeSettings settings);
  ~RestTree() override;

  void get(TreePath path, GetDone done) override;
  void set(TreePath path, nlohmann::json value, SetDone done) override;
  void transaction(TreePath path, Update update, TransactionDone done) override;
  bool busy() override;

 private:
  template <class T, class Done, class Work>
  void run(TreePath path, Done done, Work work);

  MainThreadQueue& queue_;
  RestTreeSettings settings_;
  std::string base_error_;  // set when base_url is unusable
  std::shared_ptr<std::atomic<bool>> alive_;
  std::unique_ptr<NetWorker> worker_;
};

}  // namespace ob
