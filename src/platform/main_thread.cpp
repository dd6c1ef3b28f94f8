/*
 * Keeps tasks in a locked list that other threads append to and that drain() empties on its
 * caller's thread.
 */
#include "platform/main_thread.hpp"

#include <mutex>
#include <vector>

namespace ob {

struct MainThreadQueue::Pending {
  mutable std::mutex mutex;
  std::vector<Callback<void()>> tasks;
};

MainThreadQueue::MainThreadQueue() : pending_(new Pending) {}

MainThreadQueue::~MainThreadQueue() { delete pending_; }

void MainThreadQueue::post(Callback<void()> task) {
  std::lock_guard lock(pending_->mutex);
  pending_->tasks.push_back(std::move(task));
}

void MainThreadQueue::drain() {
  std::vector<Callback<void()>> ready;
  {
    std::lock_guard lock(pending_->mutex);
    // Taking the whole list first lets tasks run unlocked, so a task may itself call post()
    // without deadlocking.
    ready.swap(pending_->tasks);
  }
  for (auto& task : ready)
    if (task) task();
}

bool MainThreadQueue::empty() const {
  std::lock_guard lock(pending_->mutex);
  return pending_->tasks.empty();
}

}  // namespace ob
