#pragma once
// Secrets handed over in the environment (the tree's access token).
#include <string>

namespace ob {

// Returns the value of `name` and leaves no copy of it in the environment: its bytes are
// overwritten in place (/proc/PID/environ and a core dump read that block) and the variable is
// unset. When the value is not empty the process also stops making core dumps, since the game
// keeps the secret in memory for as long as it runs.
std::string take_secret_env(const char* name);

}  // namespace ob
