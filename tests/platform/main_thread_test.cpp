#include "platform/copyable_callback.hpp"
#include "platform/main_thread.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace ob {
namespace {

// Worker threads post at once; one drain on this thread runs every task once, each thread's
// tasks in the order that thread posted them. A task may own what it captured (move-only).
TEST(MainThreadQueue, TasksFromManyThreadsRunOnceEachOnTheDrainingThreadInPostingOrder) {
  MainThreadQueue queue;
  EXPECT_TRUE(queue.empty());
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread::id> ran_on;
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < kThreads; ++t)
      workers.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i)
          queue.post([&, t, n = std::make_unique<int>(i)] {
            seen[t].push_back(*n);
            ran_on.push_back(std::this_thread::get_id());
          });
      });
  }
  EXPECT_FALSE(queue.empty());
  for (const auto& one : seen) EXPECT_TRUE(one.empty()) << "nothing runs before the drain";
  queue.drain();
  EXPECT_TRUE(queue.empty());
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kEach));
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
  for (const auto id : ran_on) ASSERT_EQ(id, std::this_thread::get_id());
}

TEST(MainThreadQueue, ATaskPostedWhileDrainingWaitsForTheNextDrain) {
  MainThreadQueue queue;
  std::vector<int> order;
  queue.post([&] {
    order.push_back(1);
    queue.post([&] { order.push_back(3); });
  });
  queue.post([&] { order.push_back(2); });
  queue.drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_FALSE(queue.empty());
  queue.drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// Tasks never run once the queue is gone: what they hold is released with it.
TEST(MainThreadQueue, UndrainedTasksAreReleasedWithTheQueue) {
  auto held = std::make_shared<int>(0);
  {
    MainThreadQueue queue;
    queue.post([held] { ++*held; });
    EXPECT_EQ(held.use_count(), 2);
  }
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(*held, 0);
}

// A copy holds a callable of its own (its captured state apart from the original's); assigning
// over one releases what it held; a moved-from callback is empty.
TEST(CopyableCallback, ACopyCopiesTheCallableAndAssignmentReleasesTheOldOne) {
  auto held = std::make_shared<int>(0);
  CopyableCallback<int()> a = [held, calls = 0]() mutable { return ++calls; };
  EXPECT_EQ(held.use_count(), 2);
  EXPECT_EQ(a(), 1);
  CopyableCallback<int()> b = a;
  EXPECT_EQ(held.use_count(), 3);
  EXPECT_EQ(b(), 2) << "the copy starts from the original's state";
  EXPECT_EQ(b(), 3);
  EXPECT_EQ(a(), 2) << "and goes on apart from it";

  b = CopyableCallback<int()>([] { return 100; });
  EXPECT_EQ(held.use_count(), 2);
  EXPECT_EQ(b(), 100);
  b = a;
  b = b;  // NOLINT: assigning a callback to itself keeps it
  EXPECT_EQ(held.use_count(), 3);
  EXPECT_EQ(b(), 3);

  CopyableCallback<int()> c = std::move(a);
  EXPECT_FALSE(a);  // NOLINT: a moved-from callback is empty
  EXPECT_TRUE(c);
  EXPECT_EQ(c(), 3);
  const CopyableCallback<int()> empty;
  const CopyableCallback<int()> empty_copy = empty;
  EXPECT_FALSE(empty_copy);
  c = nullptr;
  b = nullptr;
  EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
}  // namespace ob
