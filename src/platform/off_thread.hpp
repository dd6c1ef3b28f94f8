#pragma once
// Work that should not stall the frame, on a thread of its own where the process can start
// one. The page's build without threads cannot: its thread start fails, and whatever then
// waits for the work waits forever, since nothing else runs on the page's thread meanwhile.
// There the work runs at once on the caller's thread, and its future is ready on return.
//
// Not std::async: when libc++'s std::async cannot start its thread, its own clean-up waits
// for the work that never ran, and the page hangs before its first frame.
#include <cerrno>
#include <functional>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten/threading.h>
#endif

namespace ob {

// How a thread is started; tests give one that fails the way the page's build does.
using ThreadStarter = std::function<void(std::function<void()> body)>;

// Whether a thread can start at all. In the page's build without threads a start is not even
// tried: there it could only fail.
inline bool threads_can_start() {
#ifdef __EMSCRIPTEN__
  return emscripten_has_threading_support();
#else
  return true;
#endif
}

// Fails as a thread start does where none can start (std::system_error).
inline void start_detached_thread(std::function<void()> body) { std::thread(std::move(body)).detach(); }

// The future holds the work's result, or the exception it threw. The caller keeps what the
// work reads alive until the future is ready.
template <class T>
std::future<T> run_off_thread(std::function<T()> work, const ThreadStarter& start = start_detached_thread) {
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
  std::future<T> result = task->get_future();
  if (!threads_can_start()) {
    (*task)();
    return result;
  }
  try {
    start([task] { (*task)(); });
  } catch (const std::system_error&) {
    // No thread: the copy the starter held is gone, this one still has the work.
    (*task)();
  }
  return result;
}

}  // namespace ob
