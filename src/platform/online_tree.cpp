/*
 * Holds the path and JSON rules that the tree adapters share, as free functions without state.
 * check_path vets a path before use, encode_segment makes each segment fit for a storage key or
 * address, and to_text and parse_reply convert between JSON and text. normalized gives the form in
 * which values are kept.
 */
#include "platform/online_tree.hpp"

#include <nlohmann/json.hpp>

namespace ob::tree {

Result<void> check_path(const TreePath& path) {
  if (path.size() > max_depth) return Result<void>::failure("tree path is too deep");
  for (const auto& segment : path) {
    if (segment.empty()) return Result<void>::failure("tree path has an empty segment");
    if (segment.size() > max_segment_bytes) return Result<void>::failure("tree path segment is too long");
  }
  return Result<void>::success();
}

std::string encode_segment(const std::string& segment) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size() * 3);
  // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 0x7F. '.' is 0x2E and becomes
  // "%2E".
  for (unsigned char c : segment) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

std::string to_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<nlohmann::json> parse_reply(const std::string& body) {
  bool too_deep = false;
  auto guard = [&too_deep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    // Depth is only noted here and becomes an error after the parse; returning true keeps the
    // element.
    if (depth > 64) too_deep = true;
    return true;
  };
  nlohmann::json value = nlohmann::json::parse(body, guard, false);
  if (value.is_discarded()) return Result<nlohmann::json>::failure("reply is not valid JSON");
  if (too_deep) return Result<nlohmann::json>::failure("reply is nested too deeply");
  return Result<nlohmann::json>::success(std::move(value));
}

nlohmann::json normalized(const nlohmann::json& value) {
  if (!value.is_object()) return value;
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, member] : value.items()) {
    nlohmann::json child = normalized(member);
    // Children are reduced first, so emptiness travels upwards: {"a": {"b": null}} ends as null.
    // Arrays are returned whole.
    if (!child.is_null()) out[key] = std::move(child);
  }
  if (out.empty()) return nullptr;
  return out;
}

}  // namespace ob::tree
