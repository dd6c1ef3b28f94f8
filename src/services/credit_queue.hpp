#pragma once
// Ruby credits on their way to the online tree. A credit stays in the queue,
// and in the save, until the tree has it: a failed attempt is tried again
// after a growing pause for as long as the game runs, and what is left when
// the game closes (or is killed) is sent by the next start.
//
// A credit is never sent twice. Before each attempt it is marked in the save
// as on its way; the attempt marks (under a lock) the moment it issues its
// write. An attempt that failed before that moment wrote nothing and is tried
// again. One that failed after it (the reply was lost: the write may have
// landed) is given up with a notice, as is a credit found still marked on its
// way at the next start (the game was killed during the attempt).
#include "platform/engine.hpp"
#include "platform/net_result.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ob {

class CreditQueue final : public EngineService {
 public:
  // Text key of the save that holds the queue. It has a dot, so it can be no level key, purchase
  // key or fixed key of the game.
  static constexpr std::string_view kSaveKey = "orebase.pending_credits";
  // Pause before the n-th attempt again, doubling from this up to the cap (real seconds).
  static constexpr double kFirstPause = 1.0;
  static constexpr double kLongestPause = 30.0;
  // A longer list in the save is cut (it cannot come from the game).
  static constexpr std::size_t kMaxPending = 10000;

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
  std::size_t sending() const;

  void update() override;
  void before_exit() override;

 private:
  // Shared with an attempt on the tree's worker.
  struct Attempt {
    std::mutex mutex;
    bool closed = false;  // the game is ending: the attempt must not write any more
    bool wrote = false;   // a write was issued
    bool refused = false; // the count would leave its range: this credit can never land
  };
  struct Credit {
    std::uint64_t id = 0;
    std::string record;
    int amount = 0;
    int failures = 0;
    double next_try = 0;
    std::shared_ptr<Attempt> attempt;  // set while on its way
    FirstTry first_try;
  };

  void load();
  void save();
  void send(Credit& credit);
  void finish(std::uint64_t id, Result<nlohmann::json> result);
  void give_up(const Credit& credit, const std::string& why);

  Engine& engine_;
  std::vector<Credit> credits_;
  std::vector<std::pair<std::weak_ptr<const void>, Landed>> listeners_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
  std::uint64_t next_id_ = 1;
  std::string saved_;  // what the save holds under kSaveKey
  bool closed_ = false;
};

}  // namespace ob
