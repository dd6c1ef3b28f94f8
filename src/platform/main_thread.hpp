#pragma once
// Work finished on other threads (network replies, advertisement events) is
// handed to the main thread through this queue and run at the start of a frame.
#include <functional>
#include <mutex>
#include <vector>

namespace ob {

class MainThreadQueue {
 public:
  // Thread-safe: may be called from any thread.
  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(task));
  }

  // Main thread only. Runs everything posted before the call, in posting order;
  // tasks posted while draining run on the next drain.
  void drain() {
    std::vector<std::function<void()>> ready;
    {
      std::lock_guard lock(mutex_);
      ready.swap(pending_);
    }
    for (auto& task : ready) task();
  }

  bool empty() const {
    std::lock_guard lock(mutex_);
    return pending_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
};

}  // namespace ob
