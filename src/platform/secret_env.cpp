#include "platform/secret_env.hpp"

#include <sys/prctl.h>

#include <cstdlib>
#include <cstring>

namespace ob {

std::string take_secret_env(const char* name) {
  std::string value;
  // Every entry of that name, should the environment hold more than one.
  while (char* found = std::getenv(name)) {
    if (value.empty()) value = found;
    for (char* c = found; *c; ++c) *static_cast<volatile char*>(c) = 'x';
    if (unsetenv(name) != 0) break;
  }
  if (!value.empty()) prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  return value;
}

}  // namespace ob
