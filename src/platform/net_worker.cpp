#include "platform/net_worker.hpp"

namespace ob {

NetWorker::NetWorker() : thread_([this] { run(); }) {}

NetWorker::~NetWorker() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
  }
  wake_.notify_all();
  thread_.join();
  // `dropped` is destroyed here, on the owner's thread, after the join.
}

void NetWorker::submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void NetWorker::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      running_ = true;
    }
    job(stopping_);
    job = nullptr;  // what the job holds goes before it counts as done
    std::lock_guard lock(mutex_);
    running_ = false;
  }
}

bool NetWorker::idle() {
  std::lock_guard lock(mutex_);
  return jobs_.empty() && !running_;
}

}  // namespace ob
