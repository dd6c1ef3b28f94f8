// A credit on a tree that does its work on the calling thread, as the page without threads
// does: the transaction runs inside the call, on the main thread, so the credit's mark in the
// save cannot wait for the main thread's queue. It must still land once, and stay landed.
#include <gtest/gtest.h>

#include "platform/main_thread.hpp"
#include "platform/online_tree.hpp"
#include "services/credit_queue.hpp"
#include "support/online_engine.hpp"

#include <map>
#include <memory>

namespace ob {
namespace {

using nlohmann::json;

// Leaves in memory; each request runs at once on the caller's thread, its completion goes
// through the main-thread queue as every tree's does.
class SameThreadTree final : public CloudTree {
 public:
  explicit SameThreadTree(MainThreadQueue& queue) : queue_(queue) {}

  void get(TreePath path, GetDone done) override {
    const json value = at(path);
    queue_.post([done = std::move(done), value] { done(Result<json>::success(value)); });
  }
  void set(TreePath path, json value, SetDone done) override {
    nodes_[path] = std::move(value);
    queue_.post([done = std::move(done)] { done(Result<void>::success()); });
  }
  void transaction(TreePath path, Update update, TransactionDone done) override {
    ++transactions;
    std::optional<json> next = update(at(path));
    if (next) nodes_[path] = *next;
    queue_.post([done = std::move(done), next] {
      done(next ? Result<json>::success(*next) : Result<json>::failure("the update left the node as it was"));
    });
  }

  json at(const TreePath& path) const {
    const auto it = nodes_.find(path);
    return it == nodes_.end() ? json() : it->second;
  }
  int transactions = 0;

 private:
  MainThreadQueue& queue_;
  std::map<TreePath, json> nodes_;
};

TEST(CreditOnASameThreadTree, LandsOnceAndLeavesNothingPending) {
  test::OnlineEngine game;
  auto owned = std::make_unique<SameThreadTree>(game.engine().main_queue());
  SameThreadTree& tree = *owned;
  game.engine().use_tree(std::move(owned));
  tree.set({"Users", "Pilot"}, 10, [](Result<void>) {});

  CreditQueue& credits = CreditQueue::of(game.engine());
  bool first_landed = false, first_done = false;
  credits.add("Pilot", 5, [&](bool landed) {
    first_done = true;
    first_landed = landed;
  });
  ASSERT_TRUE(game.run_until([&] { return first_done; }));
  EXPECT_TRUE(first_landed);
  EXPECT_EQ(tree.at({"Users", "Pilot"}), 15);
  EXPECT_EQ(tree.transactions, 1);

  // Nothing is sent again: the credit is off the save's list.
  game.seconds(3);
  EXPECT_EQ(tree.transactions, 1);
  EXPECT_EQ(tree.at({"Users", "Pilot"}), 15);
}

}  // namespace
}  // namespace ob
