/*
 * Turns tree values into text, text into a bounded integer, and that integer into a credited
 * total. Crediting runs through all three steps, while the read and write helpers wrap the
 * asynchronous tree calls so that callers handle only strings. Failure to parse and overflow of
 * the sum are kept apart.
 */
#include "services/ruby_count.hpp"

#include <nlohmann/json.hpp>

#include <limits>

namespace ob {

void read_tree_text(CloudTree& tree, TreePath path, std::function<void(Result<std::string>)> done) {
  tree.get(std::move(path), [done = std::move(done)](Result<nlohmann::json> read) {
    done(read ? Result<std::string>::success(tree_value_text(read.value()))
              : Result<std::string>::failure(read.error()));
  });
}

// The empty callback drops the result, so a failed write goes unnoticed here.
void store_tree_text(CloudTree& tree, TreePath path, std::string text) {
  tree.set(std::move(path), nlohmann::json(std::move(text)), [](Result<void>) {});
}

std::string tree_value_text(const nlohmann::json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  // With the replace handler, invalid UTF-8 inside a value is substituted instead of making dump
  // throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {
bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

std::optional<std::int32_t> parse_count(std::string_view text) {
  while (!text.empty() && is_white(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // The negative side reaches one further: "-2147483648" parses, "2147483648" does not.
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                      : std::numeric_limits<std::int32_t>::max();
  std::int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
    // Checking after each digit keeps n small enough that the next multiplication cannot overflow
    // 64 bits, however long the text.
    if (n > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -n : n);
}

std::optional<std::int32_t> credited_count(const nlohmann::json& stored, int amount) {
  const std::optional<std::int32_t> n = parse_count(tree_value_text(stored));
  // A stored "7.5" does not parse, so crediting 2 gives 2; a stored "40" gives 42.
  if (!n) return amount;
  const std::int64_t sum = static_cast<std::int64_t>(*n) + amount;
  if (sum > std::numeric_limits<std::int32_t>::max() || sum < std::numeric_limits<std::int32_t>::min())
    return std::nullopt;
  return static_cast<std::int32_t>(sum);
}

}  // namespace ob
