#pragma once
// The texts the player reads, as the code writes them (catalogue.hpp translates them).
#include <string>

namespace ob {

// Marks a literal the player reads: the catalogue check finds every one in
// the sources and needs it in each catalogue. A '#' in it stands for a number.
constexpr const char* ui_text(const char* english) { return english; }
// The marked text with its first '#' replaced by `n` ("Reward in # s", 5).
std::string with_number(const char* text, long long n);

}  // namespace ob
