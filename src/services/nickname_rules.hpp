#pragma once
// What counts as a nickname: it names the player's record in the online tree.
#include <cstddef>
#include <string_view>

namespace ob {

// Length in 16-bit text units (a character beyond the basic plane counts
// two) into `units`; false, and `units` as it was, when the text is not valid UTF-8.
bool utf16_length(std::string_view text, std::size_t* units);

// At least 2 units, none of . # $ [ ] /, and valid UTF-8. Nothing is trimmed.
bool valid_nickname(std::string_view text);

}  // namespace ob
