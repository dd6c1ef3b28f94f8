#pragma once
// CopyableCallback<R(A...)>: owns a callable that can be copied, and is copyable itself (a copy
// copies the callable, as std::function does), for callbacks that are kept in more than one
// place (an advertisement's). Otherwise as Callback in callback.hpp.
#include <type_traits>
#include <utility>

namespace ob {

template <class Signature>
class CopyableCallback;

template <class R, class... A>
class CopyableCallback<R(A...)> {
 public:
  CopyableCallback() = default;
  CopyableCallback(decltype(nullptr)) {}
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, CopyableCallback> && std::is_invocable_r_v<R, F&, A...> &&
             std::is_copy_constructible_v<std::remove_cvref_t<F>>)
  CopyableCallback(F&& f) {  // NOLINT: converts from any copyable callable, as std::function does
    using Held = std::remove_cvref_t<F>;
    held_ = new Held(std::forward<F>(f));
    call_ = [](void* h, A... a) -> R { return (*static_cast<Held*>(h))(std::forward<A>(a)...); };
    ops_ = [](void* h, bool copy) -> void* {
      if (copy) return new Held(*static_cast<const Held*>(h));
      delete static_cast<Held*>(h);
      return nullptr;
    };
  }
  CopyableCallback(const CopyableCallback& o)
      : held_(o.ops_ ? o.ops_(o.held_, true) : nullptr), call_(o.call_), ops_(o.ops_) {}
  CopyableCallback(CopyableCallback&& o) noexcept
      : held_(std::exchange(o.held_, nullptr)), call_(std::exchange(o.call_, nullptr)),
        ops_(std::exchange(o.ops_, nullptr)) {}
  CopyableCallback& operator=(const CopyableCallback& o) {
    if (this != &o) *this = CopyableCallback(o);
    return *this;
  }
  CopyableCallback& operator=(CopyableCallback&& o) noexcept {
    if (this != &o) {
      reset();
      held_ = std::exchange(o.held_, nullptr);
      call_ = std::exchange(o.call_, nullptr);
      ops_ = std::exchange(o.ops_, nullptr);
    }
    return *this;
  }
  ~CopyableCallback() { reset(); }

  explicit operator bool() const { return call_ != nullptr; }
  R operator()(A... a) const { return call_(held_, std::forward<A>(a)...); }

 private:
  void reset() {
    if (ops_) ops_(held_, false);
    held_ = nullptr;
    call_ = nullptr;
    ops_ = nullptr;
  }
  void* held_ = nullptr;
  R (*call_)(void*, A...) = nullptr;
  void* (*ops_)(void*, bool copy) = nullptr;  // copies the callable, or deletes it
};

}  // namespace ob
