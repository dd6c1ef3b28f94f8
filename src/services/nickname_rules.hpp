#pragma once
// What counts as a nickname: it names the player's record in the online tree.
#include <cstddef>
#include <optional>
#include <string_view>

namespace ob {

// Length in 16-bit text units (a character beyond the basic plane counts
// two); empty when the text is not valid UTF-8.
std::optional<std::size_t> utf16_length(std::string_view text);

// At least 2 units, none of . # $ [ ] /, and valid UTF-8. Nothing is trimmed.
bool valid_nickname(std::string_view text);

}  // namespace ob
