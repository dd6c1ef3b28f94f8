/*
 * Formats cycle times for labels and converts them to animation speeds.
 */
#include "production/rate_text.hpp"

#include <charconv>
#include <cmath>

namespace ob {

std::string decimal_text(float value) {
  if (value == 0) value = 0;  // no "-0"
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string rate_text(const std::string& prefix, float seconds) { return prefix + decimal_text(seconds); }

// A 4-second cycle gives 0.25; zero, negative, infinite or NaN input gives 0.
float cycle_speed(float seconds) { return seconds > 0 && std::isfinite(seconds) ? 1.0f / seconds : 0.0f; }

}  // namespace ob
