#pragma once
// Lets a completion that arrives frames later tell whether the component
// that asked for it still exists. A copied component (a template copy) gets
// its own token.
#include <memory>

namespace ob {

class AliveToken {
 public:
  AliveToken() : flag_(std::make_shared<char>()) {}
  AliveToken(const AliveToken&) : AliveToken() {}
  AliveToken& operator=(const AliveToken&) { return *this; }

  std::weak_ptr<const void> watch() const { return flag_; }

 private:
  std::shared_ptr<char> flag_;
};

}  // namespace ob
