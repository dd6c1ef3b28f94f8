#pragma once
// Small callables for the headers every component sees, so that a component's file does not
// compile <functional>:
// - Callback<R(A...)>: owns a callable (a lambda and what it captured), move-only;
// - FunctionRef<R(A...)>: borrows one for the length of a call.
#include <type_traits>
#include <utility>

namespace ob {

template <class Signature>
class Callback;

template <class R, class... A>
class Callback<R(A...)> {
 public:
  Callback() = default;
  Callback(decltype(nullptr)) {}
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Callback> && std::is_invocable_r_v<R, F&, A...>)
  Callback(F&& f) {  // NOLINT: converts from any callable, as std::function does
    using Held = std::remove_cvref_t<F>;
    held_ = new Held(std::forward<F>(f));
    call_ = [](void* h, A... a) -> R { return (*static_cast<Held*>(h))(std::forward<A>(a)...); };
    drop_ = [](void* h) { delete static_cast<Held*>(h); };
  }
  Callback(Callback&& o) noexcept
      : held_(std::exchange(o.held_, nullptr)), call_(std::exchange(o.call_, nullptr)),
        drop_(std::exchange(o.drop_, nullptr)) {}
  Callback& operator=(Callback&& o) noexcept {
    if (this != &o) {
      reset();
      held_ = std::exchange(o.held_, nullptr);
      call_ = std::exchange(o.call_, nullptr);
      drop_ = std::exchange(o.drop_, nullptr);
    }
    return *this;
  }
  Callback(const Callback&) = delete;
  Callback& operator=(const Callback&) = delete;
  ~Callback() { reset(); }

  explicit operator bool() const { return call_ != nullptr; }
  R operator()(A... a) const { return call_(held_, std::forward<A>(a)...); }

 private:
  void reset() {
    if (drop_) drop_(held_);
    held_ = nullptr;
    call_ = nullptr;
    drop_ = nullptr;
  }
  void* held_ = nullptr;
  R (*call_)(void*, A...) = nullptr;
  void (*drop_)(void*) = nullptr;
};

template <class Signature>
class FunctionRef;

template <class R, class... A>
class FunctionRef<R(A...)> {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, A...>)
  FunctionRef(F&& f)  // NOLINT: borrows any callable that outlives the call
      : target_(const_cast<void*>(static_cast<const void*>(&f))),
        call_([](void* t, A... a) -> R { return (*static_cast<std::remove_reference_t<F>*>(t))(std::forward<A>(a)...); }) {}

  R operator()(A... a) const { return call_(target_, std::forward<A>(a)...); }

 private:
  void* target_;
  R (*call_)(void*, A...);
};

}  // namespace ob
