// The worker of a page without threads (not cross-origin isolated): a job runs on the page's
// thread when it is submitted, after any job it was submitted from. Completions still reach
// the game through the main-thread queue at the start of a frame, in the order asked for.
#include "platform/net_worker.hpp"

namespace ob {

NetWorker::NetWorker() = default;

NetWorker::~NetWorker() {
  stopping_ = true;
  jobs_.clear();
}

void NetWorker::submit(Job job) {
  if (stopping_) return;
  jobs_.push_back(std::move(job));
  if (running_) return;  // submitted from a running job: it runs when that one is done
  running_ = true;
  while (!jobs_.empty() && !stopping_) {
    Job next = std::move(jobs_.front());
    jobs_.pop_front();
    next(stopping_);
  }
  running_ = false;
}

bool NetWorker::idle() { return jobs_.empty() && !running_; }

void NetWorker::run() {}

}  // namespace ob
