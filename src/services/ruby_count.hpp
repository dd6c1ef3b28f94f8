#pragma once
// How the account reads the ruby count that the online tree holds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ob {

// The text form of a tree value: absent gives "", a text itself, a number its
// digits as the tree sent them (7.5 stays "7.5").
std::string tree_value_text(const nlohmann::json& value);

// A 32-bit signed decimal integer with optional surrounding white space and an
// optional leading sign. Empty texts, letters, fractions and numbers outside
// the 32-bit range do not parse.
std::optional<std::int32_t> parse_count(std::string_view text);

// The count after crediting `amount` to the stored value: the stored number
// plus the amount, or the amount alone when nothing usable is stored. Empty
// when the sum leaves the 32-bit range (the credit is then refused).
std::optional<std::int32_t> credited_count(const nlohmann::json& stored, int amount);

}  // namespace ob
