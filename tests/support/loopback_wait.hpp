#pragma once
// Waiting for completions in tests: drain the main-thread queue until the
// condition holds. The cap only guards against a hang; it is not a timing
// check.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "platform/main_thread.hpp"

namespace ob::test {

inline bool drain_until(MainThreadQueue& queue, const std::function<bool()>& done,
                        std::chrono::milliseconds cap = std::chrono::seconds(10)) {
  const auto give_up = std::chrono::steady_clock::now() + cap;
  for (;;) {
    queue.drain();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Runs one asynchronous operation and waits for its completion value.
// `start` receives the callback to hand to the operation.
template <class R, class Start>
std::optional<R> await_result(MainThreadQueue& queue, Start start) {
  std::optional<R> out;
  start([&out](R result) { out.emplace(std::move(result)); });
  if (!drain_until(queue, [&out] { return out.has_value(); })) ADD_FAILURE() << "no completion arrived";
  return out;
}

}  // namespace ob::test
