#pragma once
// How the account reads the ruby count that the online tree holds.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/net_result.hpp"
#include "platform/online_tree.hpp"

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

// The account's reads and writes of plain texts, so that its component needs no JSON values of
// its own: `done` gets the node's text form (tree_value_text), or why the read failed.
void read_tree_text(CloudTree& tree, TreePath path, std::function<void(Result<std::string>)> done);
// Stores a text at `path`; the outcome is not waited for.
void store_tree_text(CloudTree& tree, TreePath path, std::string text);

}  // namespace ob
