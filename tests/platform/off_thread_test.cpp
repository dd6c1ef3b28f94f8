// Work off the frame: on its own thread where one starts, and at once on the caller's thread
// where none can (the page's build without threads, whose thread start fails with EAGAIN).
#include "platform/off_thread.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>

namespace ob {
namespace {

// What starting a thread does in a process that cannot start one.
void no_thread(std::function<void()>) { throw std::system_error(EAGAIN, std::generic_category(), "thread start"); }

TEST(OffThread, WithoutThreadsTheWorkRunsHereAndIsReadyOnReturn) {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ran_on;
  std::future<std::string> f = run_off_thread<std::string>(
      [&] {
        ran_on = std::this_thread::get_id();
        return std::string("composed");
      },
      no_thread);
  // Ready without waiting: a wait here is what never ended in the page.
  ASSERT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(ran_on, caller);
  EXPECT_EQ(f.get(), "composed");
}

TEST(OffThread, WithThreadsTheWorkRunsOnAnotherThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::future<std::thread::id> f = run_off_thread<std::thread::id>([] { return std::this_thread::get_id(); });
  EXPECT_NE(f.get(), caller);
}

TEST(OffThread, TheWorksExceptionReachesTheFutureEitherWay) {
  const auto fails = [] () -> int { throw std::runtime_error("no score"); };
  for (const bool threads : {true, false}) {
    SCOPED_TRACE(threads ? "with threads" : "without");
    std::future<int> f = threads ? run_off_thread<int>(fails) : run_off_thread<int>(fails, no_thread);
    EXPECT_THROW(f.get(), std::runtime_error);
  }
}

}  // namespace
}  // namespace ob
