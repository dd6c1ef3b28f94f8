#pragma once
// Ruby credits on their way to the online tree. A credit stays in the queue,
// and in the save, until the tree has it: a failed attempt is tried again
// after a growing pause for as long as the game runs, and what is left when
// the game closes (or is killed) is sent by the next start.
//
// A credit is never sent twice. Each credit has an entry of its own in the
// save (so that a change costs the same however many are waiting), written
// when the credit is earned. Just before an attempt issues its write, the
// attempt waits until the entry is marked in the save as "its write may be
// out"; only then does the write go. So a kill before that moment keeps the
// credit (the next start sends it), and only a credit found marked at the
// next start (killed inside its write's window) is given up, with a notice.
// An attempt that failed after the moment (its reply was lost: the write may
// have landed) is given up the same way; one that failed before it is tried
// again.
//
// Every wipe of the save (the resets) drops the credits with it.
#include "platform/engine.hpp"
#include "platform/net_result.hpp"

#include <nlohmann/json_fwd.hpp>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ob {

class CreditQueue final : public EngineService {
 public:
  // Each credit is a text key of the save: this name, a dot and the credit's number. The dot keeps
  // it apart from every level key, purchase key or fixed key of the game. The name alone holds the
  // whole list as an earlier version kept it; it is read once and moved into entries.
  static constexpr std::string_view kSaveKey = "orebase.pending_credits";
  // Pause before the n-th attempt again, doubling from this up to the cap (real seconds).
  static constexpr double kFirstPause = 1.0;
  static constexpr double kLongestPause = 30.0;
  // More in the save cannot come from the game; the rest is left out.
  static constexpr std::size_t kMaxPending = 10000;
  // Attempts under way at once; the others wait their turn, so a long list never stalls a frame.
  static constexpr std::size_t kMaxSending = 8;
  // How long an attempt waits for its mark to reach the save before it gives up (real time).
  static constexpr int kMarkWaitMs = 5000;

  using Landed = std::function<void(const std::string& record, const nlohmann::json& committed)>;
  using FirstTry = std::function<void(bool landed)>;

  explicit CreditQueue(Engine& engine);
  // As at exit: nothing can be written any more, and the save keeps what never went out.
  ~CreditQueue() override { before_exit(); }

  // The engine's queue (reading what the last run left).
  static CreditQueue& of(Engine& engine) { return engine.service<CreditQueue>(); }

  // Credits `amount` rubies to "Users" / `record` now and keeps it until it lands.
  // `first_try` runs once, when the first attempt ends.
  void add(const std::string& record, int amount, FirstTry first_try = {});
  // Runs `landed` each time a credit lands, while `owner` lives.
  void on_landed(std::weak_ptr<const void> owner, Landed landed);

  // Credits not yet landed (waiting or on their way).
  std::size_t pending() const { return credits_.size(); }
  // Credits whose attempt is under way.
  std::size_t sending() const { return sending_; }
  // The save key of a credit's entry.
  static std::string entry_key(std::uint64_t id);

  void update() override;
  void before_exit() override;

 private:
  // Shared with an attempt on the tree's worker.
  struct Attempt {
    std::mutex mutex;
    std::condition_variable marked_changed;
    bool closed = false;       // the game is ending: the attempt must not write any more
    bool mark_asked = false;   // the main thread was asked to mark the entry
    bool marked = false;       // the save says the write may be out
    bool mark_failed = false;  // the mark did not reach the save: no write
    bool wrote = false;        // a write was issued
    bool refused = false;      // the count would leave its range: this credit can never land
  };
  struct Credit {
    std::string record;
    int amount = 0;
    int failures = 0;
    double next_try = 0;
    bool marked = false;               // the save's entry says the write may be out
    std::shared_ptr<Attempt> attempt;  // set while on its way
    FirstTry first_try;
  };

  void load();
  bool load_entry(const nlohmann::json& item, std::uint64_t id, bool* dropped);
  void load_old_list(const std::string& text);
  bool write_entry(std::uint64_t id, const Credit& credit, bool marked);
  void drop_entry(std::uint64_t id);
  void wait_turn(std::uint64_t id, double when);
  void send(std::uint64_t id);
  void mark(std::uint64_t id, const std::shared_ptr<Attempt>& attempt);
  void finish(std::uint64_t id, Result<nlohmann::json> result);
  void give_up(const Credit& credit, const std::string& why);
  void follow_wipes();
  void close_attempts();

  Engine& engine_;
  std::map<std::uint64_t, Credit> credits_;
  std::set<std::pair<double, std::uint64_t>> waiting_;  // credits not on their way, by next try
  std::size_t sending_ = 0;
  std::vector<std::pair<std::weak_ptr<const void>, Landed>> listeners_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
  std::uint64_t next_id_ = 1;
  std::uint64_t wipes_seen_ = 0;
  bool closed_ = false;
};

}  // namespace ob
