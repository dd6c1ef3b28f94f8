#pragma once
// One background thread running jobs in submission order. Network and
// database services each own one, so their requests never block a frame and
// the order of a service's operations is the order they were asked for.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ob {

class NetWorker {
 public:
  // A job receives the stop flag so that long transfers can give up early.
  using Job = std::function<void(const std::atomic<bool>& stopping)>;

  NetWorker();
  // Drops jobs that have not started, asks the running one to stop, joins.
  ~NetWorker();
  NetWorker(const NetWorker&) = delete;
  NetWorker& operator=(const NetWorker&) = delete;

  void submit(Job job);
  // No job waiting and none running.
  bool idle();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::atomic<bool> stopping_{false};
  bool running_ = false;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace ob
