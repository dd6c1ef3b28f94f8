#pragma once
// Outcome of a network or storage operation: a value, or a readable error.
// Platform services report failures this way instead of throwing.
#include <optional>
#include <string>
#include <utility>

namespace ob {

template <class T>
class [[nodiscard]] Result {
 public:
  static Result success(T value) {
    Result r;
    r.value_.emplace(std::move(value));
    return r;
  }
  static Result failure(std::string error) {
    Result r;
    r.error_ = error.empty() ? std::string("unknown error") : std::move(error);
    return r;
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  // Only valid when ok().
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }

  // Empty when ok().
  const std::string& error() const { return error_; }

 private:
  Result() = default;
  std::optional<T> value_;
  std::string error_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  static Result success() { return Result(); }
  static Result failure(std::string error) {
    Result r;
    r.error_ = error.empty() ? std::string("unknown error") : std::move(error);
    return r;
  }

  bool ok() const { return error_.empty(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

 private:
  Result() = default;
  std::string error_;
};

}  // namespace ob
