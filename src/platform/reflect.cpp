/*
 * Converts between JSON values and typed fields, with references to objects and components written
 * as text. The readers split the text, look the id up through the resolver and return an error
 * message, or nullopt on success; the writers produce text that the readers accept. Calls are
 * parsed on top of plain references, adding an operation and an argument.
 */
#include "platform/reflect.hpp"

#include "platform/scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ob {

TypeRegistry& TypeRegistry::instance() {
  // Built on first use, so it can be called even while other files' static objects are being
  // initialised.
  static TypeRegistry registry;
  return registry;
}

std::vector<std::string> TypeRegistry::names() const {
  std::vector<std::string> out;
  for (auto& [n, t] : types_) out.push_back(n);
  std::sort(out.begin(), out.end());
  return out;
}

// The article is part of the text because callers append it straight after "got".
std::string_view json_kind(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "a text";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "an unsupported value";
  }
}

// "#12/Door" gives id "12" and type "Door"; "#12" leaves the type empty. Only the first slash
// splits, and "#/Door" passes with an empty id, which split_ref refuses.
std::optional<RefText> parse_ref(std::string_view text) {
  if (text.size() < 2 || text[0] != '#') return std::nullopt;
  RefText out;
  const std::string_view head = text.substr(1);
  const auto slash = head.find('/');
  out.id = std::string(head.substr(0, slash));
  if (slash != std::string_view::npos) out.type = std::string(head.substr(slash + 1));
  return out;
}

// "#12/Door.Open(1.5)" gives id "12", type "Door", operation "Open" and argument "1.5". The first
// dot ends the reference, so ids and types cannot contain one, while arguments can.
std::optional<RefText> parse_call(std::string_view text, std::string* why) {
  auto fail = [&](const char* reason) -> std::optional<RefText> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (text.size() < 2 || text[0] != '#') return fail("must start with #");
  const auto dot = text.find('.');
  if (dot == std::string_view::npos) return fail("names no operation");
  std::optional<RefText> out = parse_ref(text.substr(0, dot));
  if (!out) out = RefText{};  // "#.Op": no id; the caller finds no such object
  std::string_view call = text.substr(dot + 1);
  if (const auto paren = call.find('('); paren != std::string_view::npos) {
    if (call.back() != ')') return fail("has an unclosed argument");
    // The 2 stands for both parentheses: "Open(1.5)" has 9 characters with the opening one at 4,
    // leaving 3.
    out->argument = std::string(call.substr(paren + 1, call.size() - paren - 2));
    call = call.substr(0, paren);
  }
  out->operation = std::string(call);
  return out;
}

FieldError read_float_number(const Json& v, float& out) {
  if (!v.is_number()) return std::string("expected a number, got ") + std::string(json_kind(v));
  const double wide = v.get<double>();
  // Tested as a double, since casting a value beyond float's range is undefined. 1e39 is refused,
  // and `out` stays untouched on failure.
  if (!std::isfinite(wide) || std::fabs(wide) > std::numeric_limits<float>::max())
    return "number " + v.dump() + " is out of range for a float";
  out = static_cast<float>(wide);
  return std::nullopt;
}

namespace {
// "#id" or "#id/Type" -> (id, type).
bool split_ref(const Json& v, std::string& id, std::string& type) {
  if (!v.is_string()) return false;
  const auto ref = parse_ref(v.get_ref<const std::string&>());
  if (!ref) return false;
  id = ref->id;
  type = ref->type;
  return !id.empty();
}
}  // namespace

// JSON null is a valid empty reference. A type part is refused here, so "#12/Door" is an error.
FieldError read_object_ref(const Json& v, const RefResolver& r, GameObject*& out) {
  if (v.is_null()) {
    out = nullptr;
    return std::nullopt;
  }
  std::string id, type;
  if (!split_ref(v, id, type) || !type.empty())
    return std::string("expected an object reference \"#id\", got ") +
           (v.is_string() ? "\"" + v.get<std::string>() + "\"" : std::string(json_kind(v)));
  // Written before the check, so a failed lookup leaves `out` null, unlike malformed text, which
  // leaves it as it was.
  out = r.object(id);
  if (!out) return "reference \"#" + id + "\" does not resolve";
  return std::nullopt;
}

FieldError read_component_ref(const Json& v, const RefResolver& r, const TypeInfo& want, Component*& out) {
  if (v.is_null()) {
    out = nullptr;
    return std::nullopt;
  }
  std::string id, type;
  if (!split_ref(v, id, type))
    return "expected a reference \"#id/" + want.name + "\", got " +
           (v.is_string() ? "\"" + v.get<std::string>() + "\"" : std::string(json_kind(v)));
  // The type may be left out, since the field already fixes it; if given, it must match the wanted
  // name exactly.
  if (!type.empty() && type != want.name)
    return "reference \"#" + id + "/" + type + "\" names " + type + " where " + want.name + " is needed";
  GameObject* o = r.object(id);
  if (!o) return "reference \"#" + id + "\" does not resolve";
  out = component_on(o, want);
  if (!out) return "object \"" + id + "\" has no " + want.name;
  return std::nullopt;
}

Json write_object_ref(const GameObject* o) { return o ? Json("#" + o->id) : Json(); }

// Null becomes JSON null, which read_component_ref turns back into null.
Json write_component_ref(const Component* c) {
  return c ? Json("#" + c->object().id + "/" + c->type().name) : Json();
}

GameObject* owner_of(const Component* c) { return c ? &c->object() : nullptr; }

Component* component_on(GameObject* o, const TypeInfo& want) { return o ? o->get(want) : nullptr; }

}  // namespace ob
