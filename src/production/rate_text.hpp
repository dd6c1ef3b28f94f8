#pragma once
// Rate labels of the machines: "<amount> / <cycle seconds>".
#include <string>

namespace ob {

// A number in general decimal form without trailing zeros: 20 -> "20",
// 19.5 -> "19.5" (the shortest text that reads back as the same float).
std::string decimal_text(float value);

// "1 / 19.5" from the prefix "1 / " and 19.5.
std::string rate_text(const std::string& prefix, float seconds);

// Playback speed that makes a one-second clip span one cycle; 0 for a cycle
// length that is not positive, rather than an infinite or negative speed.
float cycle_speed(float seconds);

}  // namespace ob
