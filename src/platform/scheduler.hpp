#pragma once
// Routines (C++20 coroutines) and repeating invocations, in game time.
//
// A routine belongs to the component that started it. Starting one runs it at
// once up to its first wait. It ends when it returns, when its component is
// removed, or when its object becomes inactive. Waits resume in step 6 of the
// frame, in the order they fell due; a wait never resumes in the frame that
// began it, so `wait(0)` and `next_frame()` both mean "next frame".
#include "platform/callback.hpp"

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ob {

class Component;
class Scheduler;

// A routine that lets an exception out ends the program, as an uncaught exception does, with the
// exception's message (scheduler.cpp: <exception> stays out of every component's file).
[[noreturn]] void routine_threw();

class Routine {
 public:
  struct promise_type {
    Scheduler* scheduler = nullptr;
    uint32_t slot = 0;
    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { routine_threw(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;  // no routine: starting it does nothing
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  Handle release() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

// Identifies one live routine; stale ids are harmless.
struct RoutineId {
  uint32_t slot = UINT32_MAX;
  uint32_t generation = 0;
  bool valid() const { return slot != UINT32_MAX; }
};

class Scheduler {
 public:
  Scheduler();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Game time now, as the world's clock sets it each frame.
  double now() const { return now_; }
  uint64_t frame() const { return frame_; }
  void begin_frame(double now, uint64_t frame) {
    now_ = now;
    frame_ = frame;
  }

  RoutineId start(Component* owner, Routine routine);
  bool alive(RoutineId id) const;
  void stop(RoutineId id);
  void stop_all(const Component* owner);

  // Repeating invocation: first call after first_delay (0: this frame's
  // routine step), then every period seconds. period <= 0 calls it once.
  RoutineId invoke(Component* owner, Callback<void()> fn, double first_delay, double period);

  // Step 6: resumes every wait that has fallen due, in due order.
  void run_due();

  size_t live_count() const { return live_; }

  // ---- used by awaitables ----
  void schedule_wait(uint32_t slot, double seconds);
  RoutineId id_of(uint32_t slot) const { return {slot, slots_[slot].generation}; }
  // Resumes a routine waiting on an outside completion (main thread only).
  void resume_external(RoutineId id);
  // What outside completions hold to tell whether the scheduler still exists (completion.hpp).
  struct Token;
  Token& token() const { return *token_; }

 private:
  struct Slot {
    Routine::Handle handle;
    Component* owner = nullptr;
    Callback<void()> invoke_fn;  // set for repeating invocations
    double period = 0;
    uint32_t generation = 0;
    bool in_use = false;
    bool running = false;
    bool cancelled = false;
    size_t owner_index = 0;
  };
  struct Due {
    double at;
    uint64_t seq;
    uint32_t slot;
    uint32_t generation;
    uint64_t registered_frame;
    bool operator>(const Due& o) const { return at != o.at ? at > o.at : seq > o.seq; }
  };

  uint32_t allocate(Component* owner);
  void release(uint32_t slot);
  void resume(uint32_t slot);
  void push_due(uint32_t slot, double at, bool same_frame_ok);
  void push_heap(const Due& d);
  Due pop_heap();

  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  std::vector<Due> due_;  // a min-heap on (at, seq)
  std::vector<Due> ready_, deferred_;
  uint64_t seq_ = 0;
  double now_ = 0;
  uint64_t frame_ = 0;
  size_t live_ = 0;
  Token* token_;
};

// ---- awaitables ---------------------------------------------------------------

struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    h.promise().scheduler->schedule_wait(h.promise().slot, seconds);
  }
  void await_resume() const noexcept {}
};

inline WaitSeconds wait(double seconds) { return {seconds}; }
inline WaitSeconds next_frame() { return {0.0}; }
}  // namespace ob
