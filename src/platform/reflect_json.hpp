#pragma once
// Fields and operations read and written as JSON, for the code that speaks JSON (the scene
// loader, the driver, the checks). Components include reflect.hpp only.
#include "platform/reflect.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace ob {

using Json = nlohmann::json;

// The opaque JsonValue of reflect.hpp is always a Json.
inline const JsonValue& as_value(const Json& j) { return reinterpret_cast<const JsonValue&>(j); }
inline JsonValue& as_value(Json& j) { return reinterpret_cast<JsonValue&>(j); }
inline const Json& as_json(const JsonValue& v) { return reinterpret_cast<const Json&>(v); }
inline Json& as_json(JsonValue& v) { return reinterpret_cast<Json&>(v); }

FieldError read_field(const FieldInfo& f, Component& c, const Json& v, const RefResolver& r);
Json write_field(const FieldInfo& f, const Component& c);
// `arg` is null for an operation called without an argument.
FieldError call_op(const OpInfo& op, Component& c, const Json* arg);

// ---- references as scene files write them -----------------------------------

// "#id" or "#id/Type" (a reference), or a bound call "#id.Op(arg)" or
// "#id/Type.Op(arg)", split as written. Every reader of the syntax uses this.
struct RefText {
  std::string id;
  std::string type;                     // empty: the object itself
  std::string operation;                // empty for a reference
  std::optional<std::string> argument;  // between the parentheses, as written
};
// A reference; empty when the text does not start with '#'.
std::optional<RefText> parse_ref(std::string_view text);
// A bound call; empty with the reason in `why` when it is not one.
std::optional<RefText> parse_call(std::string_view text, std::string* why = nullptr);

// "a text", "an array" ... for messages.
std::string_view json_kind(const Json& v);

// A number that a float holds: a value beyond its range (1e300) is refused, not made infinite.
FieldError read_float_number(const Json& v, float& out);

// One value read or written outside a field (scene files' own entries, operation arguments).
template <class F>
FieldError read_value(F& out, const Json& v, const RefResolver& r) {
  const ValueCodec& c = FieldCodec<F>::ops();
  return c.read(c, &out, as_value(v), r);
}
template <class F>
void write_value(const F& value, Json& out) {
  const ValueCodec& c = FieldCodec<F>::ops();
  c.write(c, &value, as_value(out));
}

}  // namespace ob
