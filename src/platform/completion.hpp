#pragma once
// Routines that wait for an outside completion (an HTTP reply, a tree answer).
#include "platform/scheduler.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace ob {

struct Scheduler::Token {
  std::shared_ptr<Scheduler*> self;
};

// Waits for an outside completion: `begin` receives a callback to call once,
// on the main thread, with the result. If the routine has ended by then, the
// result is dropped.
template <class T>
class Completion {
 public:
  using Begin = std::function<void(std::function<void(T)>)>;
  explicit Completion(Begin begin) : begin_(std::move(begin)) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) {
    Scheduler* s = h.promise().scheduler;
    const RoutineId id = s->id_of(h.promise().slot);
    auto state = state_;
    std::weak_ptr<Scheduler*> token = s->token().self;
    begin_([state, id, token](T value) {
      auto alive = token.lock();
      if (!alive || !*alive) return;
      state->value = std::move(value);
      (*alive)->resume_external(id);
    });
  }
  T await_resume() { return std::move(*state_->value); }

 private:
  struct State {
    std::optional<T> value;
  };
  Begin begin_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace ob
