#pragma once
// Work finished on other threads (network replies, advertisement events) is
// handed to the main thread through this queue and run at the start of a frame.
// The lock and the list are in main_thread.cpp: the advertising header that
// components see names this queue, and should not bring the threading headers along.
#include "platform/callback.hpp"

namespace ob {

class MainThreadQueue {
 public:
  MainThreadQueue();
  ~MainThreadQueue();
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  // Thread-safe: may be called from any thread.
  void post(Callback<void()> task);

  // Main thread only. Runs everything posted before the call, in posting order;
  // tasks posted while draining run on the next drain.
  void drain();

  bool empty() const;

 private:
  struct Pending;
  Pending* pending_;
};

}  // namespace ob
