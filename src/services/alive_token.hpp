#pragma once
// Lets a completion that arrives frames later tell whether the component
// that asked for it still exists. A copied component (a template copy) gets
// its own token. What a completion watches is a std::shared_ptr, kept in
// account_link.cpp with the completions, so that this header needs no <memory>.

namespace ob {

class AliveToken {
 public:
  AliveToken();
  AliveToken(const AliveToken&) : AliveToken() {}
  AliveToken& operator=(const AliveToken&) { return *this; }
  ~AliveToken();

  struct Flag;
  const Flag& flag() const { return *flag_; }

 private:
  Flag* flag_;
};

}  // namespace ob
