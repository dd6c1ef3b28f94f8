/*
 * Converts component fields to and from JSON, and looks component types up by name. A field access
 * goes through its FieldInfo to a ValueCodec, whose functions work on an untyped address; plain
 * values, object references, component references and lists each have their own set. Readers
 * return an empty FieldError on success and a message otherwise. References are written as "#id"
 * or "#id/Type", resolved through a RefResolver when read, and redirected through a RefRemap when
 * they must point at other objects.
 */
#include "platform/reflect_json.hpp"

#include "platform/scene.hpp"
#include "platform/ui_types.hpp"

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace ob {

namespace {
// Built on first use, so a registration that runs during another file's static initialisation
// still finds a constructed map.
std::unordered_map<std::string, const TypeInfo*>& registered_types() {
  static std::unordered_map<std::string, const TypeInfo*> types;
  return types;
}
}  // namespace

TypeRegistry& TypeRegistry::instance() {
  static TypeRegistry registry;
  return registry;
}

// Keeps the address, not a copy, so the TypeInfo must outlive the registry's use. A second type of
// the same name replaces the first.
void TypeRegistry::add(const TypeInfo& info) { registered_types()[info.name] = &info; }

const TypeInfo* TypeRegistry::find(std::string_view name) const {
  const auto& types = registered_types();
  auto it = types.find(std::string(name));
  return it == types.end() ? nullptr : it->second;
}

std::vector<std::string> TypeRegistry::names() const {
  std::vector<std::string> out;
  for (auto& [n, t] : registered_types()) out.push_back(n);
  // The map's own order is unspecified; sorting makes the list the same from run to run.
  std::sort(out.begin(), out.end());
  return out;
}

// The article is part of the text, so the result fits straight after "got " in the error messages.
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

// "#door/Lock" gives id "door" and type "Lock", and "#door" leaves the type empty. Only the first
// slash splits. "#/Lock" is accepted with an empty id, so callers that need an id must check for
// it.
std::optional<RefText> parse_ref(std::string_view text) {
  if (text.size() < 2 || text[0] != '#') return std::nullopt;
  RefText out;
  const std::string_view head = text.substr(1);
  const auto slash = head.find('/');
  out.id = std::string(head.substr(0, slash));
  if (slash != std::string_view::npos) out.type = std::string(head.substr(slash + 1));
  return out;
}

// "#door/Lock.Open(3)" gives id "door", type "Lock", operation "Open" and argument "3". The first
// dot splits, so an id or type can't contain one, while an argument after the operation can. On
// failure the reason goes to `why`, which may be null.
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
    // The closing bracket must be the last character, so "Open(3)x" is refused too. With the outer
    // pair cut off, "Open(a(b))" keeps "a(b)" as its argument.
    if (call.back() != ')') return fail("has an unclosed argument");
    out->argument = std::string(call.substr(paren + 1, call.size() - paren - 2));
    call = call.substr(0, paren);
  }
  out->operation = std::string(call);
  return out;
}

FieldError read_float_number(const Json& v, float& out) {
  if (!v.is_number()) return std::string("expected a number, got ") + std::string(json_kind(v));
  // Read as a double first, so that 1e39 is refused with a message instead of turning into
  // infinity in the cast. `out` is written only on success.
  const double wide = v.get<double>();
  if (!std::isfinite(wide) || std::fabs(wide) > std::numeric_limits<float>::max())
    return "number " + v.dump() + " is out of range for a float";
  out = static_cast<float>(wide);
  return {};
}

// For reading where no objects exist: a null reference still reads, and one that names an id fails
// as unresolved.
const RefResolver& no_refs() {
  struct NoRefs : RefResolver {
    GameObject* object(std::string_view) const override { return nullptr; }
  };
  static const NoRefs none;
  return none;
}

// ---- fields -----------------------------------------------------------------

FieldError read_field(const FieldInfo& f, Component& c, const Json& v, const RefResolver& r) {
  // The codec is passed to its own function because one function serves many codecs;
  // read_list_value, for example, finds its element type through it.
  return f.modify(c, [&](void* value) { return f.codec->read(*f.codec, value, as_value(v), r); });
}

Json write_field(const FieldInfo& f, const Component& c) {
  Json out;
  f.view(c, [&](const void* value) { f.codec->write(*f.codec, value, as_value(out)); });
  return out;
}

FieldError call_op(const OpInfo& op, Component& c, const Json* arg) {
  // No argument arrives as a null pointer, which the operation can tell apart from an argument
  // that is JSON null.
  return op.call(c, arg ? &as_value(*arg) : nullptr);
}

// Decided by what the codec writes, not by the value: a float field holding 3.0 is written as a
// floating-point number and gives false. `out` is then left alone.
bool FieldInfo::whole_number(const Component& c, long& out) const {
  const Json v = write_field(*this, c);
  if (!v.is_number_integer()) return false;
  out = v.get<long>();
  return true;
}

void FieldInfo::remap(Component& c, const RefRemap& m) const {
  if (!remaps()) return;
  modify(c, [&](void* value) -> FieldError {
    codec->remap(*codec, value, m);
    return {};
  });
}

// ---- plain values -----------------------------------------------------------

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

// A text is shown in full because its content is usually the mistake; other values show only their
// kind, which keeps a large array out of the message.
std::string quoted_or_kind(const Json& v) {
  return v.is_string() ? "\"" + v.get<std::string>() + "\"" : std::string(json_kind(v));
}

// 3000000000 is refused as above 2147483647, and 1.0 is refused because JSON holds it as a
// floating-point number.
FieldError read_int(int& out, const Json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) {
    // An unsigned beyond int64's range is out of range too, not wrapped to a negative.
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX))
      return "integer out of 32-bit range";
    // The test above must come first: 2^64 - 1 would turn into -1 here and pass the range check.
    const auto wide = v.get<int64_t>();
    if (wide < INT32_MIN || wide > INT32_MAX) return "integer out of 32-bit range";
    out = static_cast<int>(wide);
    return {};
  }
  return std::string("expected an integer, got ") + std::string(json_kind(v));
}

FieldError read_bool(bool& out, const Json& v) {
  if (!v.is_boolean()) return std::string("expected true or false, got ") + std::string(json_kind(v));
  out = v.get<bool>();
  return {};
}

FieldError read_text(std::string& out, const Json& v) {
  if (!v.is_string()) return std::string("expected a text, got ") + std::string(json_kind(v));
  out = v.get<std::string>();
  return {};
}

template <int N>
FieldError read_vec(glm::vec<N, float, glm::defaultp>& out, const Json& v) {
  if (!v.is_array() || v.size() != N) return "expected an array of " + std::to_string(N) + " numbers";
  // Filled on the side, so a bad element halfway through leaves `out` as it was.
  glm::vec<N, float, glm::defaultp> read{};
  for (int i = 0; i < N; ++i) {
    if (!v[i].is_number()) return "expected an array of " + std::to_string(N) + " numbers";
    if (auto e = read_float_number(v[i], read[i])) return e;
  }
  out = read;
  return {};
}

template <int N>
Json write_vec(const glm::vec<N, float, glm::defaultp>& v) {
  Json a = Json::array();
  // Each float is widened to a double, so 0.1f shows up as 0.10000000149011612 in the text;
  // reading narrows it back to the same float.
  for (int i = 0; i < N; ++i) a.push_back(v[i]);
  return a;
}

FieldError read_object_ref(const Json& v, const RefResolver& r, GameObject*& out) {
  if (v.is_null()) {
    out = nullptr;
    return {};
  }
  std::string id, type;
  // A reference with a type part is refused here, since "#id/Type" names a component and not an
  // object.
  if (!split_ref(v, id, type) || !type.empty())
    return "expected an object reference \"#id\", got " + quoted_or_kind(v);
  GameObject* o = r.object(id);
  if (!o) return "reference \"#" + id + "\" does not resolve";
  out = o;
  return {};
}

// A codec of a value type T from its read (no references) and write functions.
template <class T, FieldError (*Read)(T&, const Json&), Json (*Write)(const T&)>
ValueCodec simple_codec() {
  // Read and Write are template arguments, so the lambdas capture nothing. The void pointer must
  // be the address of a T; the casts can't check it. No remap is set, as plain values hold no
  // references.
  ValueCodec c;
  c.read = [](const ValueCodec&, void* value, const JsonValue& v, const RefResolver&) {
    return Read(*static_cast<T*>(value), as_json(v));
  };
  c.write = [](const ValueCodec&, const void* value, JsonValue& out) {
    as_json(out) = Write(*static_cast<const T*>(value));
  };
  return c;
}

template <class T>
Json write_as_is(const T& v) {
  return Json(v);
}

FieldError read_float(float& out, const Json& v) { return read_float_number(v, out); }

// The widgets' value types read and write as the glm vector of their size.
template <class T, int N>
FieldError read_as_vec(T& out, const Json& v) {
  // Left unset on purpose of speed or not, it is used only after read_vec has succeeded and filled
  // it.
  glm::vec<N, float, glm::defaultp> read;
  if (auto e = read_vec<N>(read, v)) return e;
  out = T(read);
  return {};
}
template <class T, int N>
Json write_as_vec(const T& v) {
  return write_vec<N>(glm::vec<N, float, glm::defaultp>(v));
}

}  // namespace

// Here and in the specialisations below, the codec is built once on first use and lives until the
// program ends, so the returned reference may be kept.
const ValueCodec& FieldCodec<int>::ops() {
  static const ValueCodec c = simple_codec<int, &read_int, &write_as_is<int>>();
  return c;
}
const ValueCodec& FieldCodec<float>::ops() {
  static const ValueCodec c = simple_codec<float, &read_float, &write_as_is<float>>();
  return c;
}
const ValueCodec& FieldCodec<bool>::ops() {
  static const ValueCodec c = simple_codec<bool, &read_bool, &write_as_is<bool>>();
  return c;
}
const ValueCodec& FieldCodec<std::string>::ops() {
  static const ValueCodec c = simple_codec<std::string, &read_text, &write_as_is<std::string>>();
  return c;
}
const ValueCodec& FieldCodec<glm::vec2>::ops() {
  static const ValueCodec c = simple_codec<glm::vec2, &read_vec<2>, &write_vec<2>>();
  return c;
}
const ValueCodec& FieldCodec<glm::vec3>::ops() {
  static const ValueCodec c = simple_codec<glm::vec3, &read_vec<3>, &write_vec<3>>();
  return c;
}
const ValueCodec& FieldCodec<glm::vec4>::ops() {
  static const ValueCodec c = simple_codec<glm::vec4, &read_vec<4>, &write_vec<4>>();
  return c;
}

const ValueCodec& FieldCodec<Rect>::ops() {
  static const ValueCodec c = simple_codec<Rect, &read_as_vec<Rect, 4>, &write_as_vec<Rect, 4>>();
  return c;
}
const ValueCodec& FieldCodec<Point>::ops() {
  static const ValueCodec c = simple_codec<Point, &read_as_vec<Point, 2>, &write_as_vec<Point, 2>>();
  return c;
}
// All four numbers are required: [1, 0, 0] is an error, not a colour with a default fourth value.
const ValueCodec& FieldCodec<Color>::ops() {
  static const ValueCodec c = simple_codec<Color, &read_as_vec<Color, 4>, &write_as_vec<Color, 4>>();
  return c;
}

const ValueCodec& FieldCodec<GameObject*>::ops() {
  static const ValueCodec c = [] {
    ValueCodec o;
    o.read = [](const ValueCodec&, void* value, const JsonValue& v, const RefResolver& r) {
      return read_object_ref(as_json(v), r, *static_cast<GameObject**>(value));
    };
    o.write = [](const ValueCodec&, const void* value, JsonValue& out) {
      const GameObject* g = *static_cast<GameObject* const*>(value);
      // Null is written as JSON null, which read_object_ref turns back into a null pointer.
      as_json(out) = g ? Json("#" + g->id) : Json();
    };
    o.remap = [](const ValueCodec&, void* value, const RefRemap& m) {
      auto& g = *static_cast<GameObject**>(value);
      // The mapping is called for a null pointer as well, so it must accept one.
      g = m(g);
    };
    return o;
  }();
  return c;
}

// ---- component references and lists -----------------------------------------

FieldError read_component_value(const ValueCodec& c, void* value, const JsonValue& in, const RefResolver& r) {
  const Json& v = as_json(in);
  const TypeInfo& want = c.target();
  if (v.is_null()) {
    c.set(value, nullptr);
    return {};
  }
  std::string id, type;
  if (!split_ref(v, id, type)) return "expected a reference \"#id/" + want.name + "\", got " + quoted_or_kind(v);
  // The type part may be left out, as the field already fixes the type. When present it must match
  // by name, which catches a reference meant for another kind of field.
  if (!type.empty() && type != want.name)
    return "reference \"#" + id + "/" + type + "\" names " + type + " where " + want.name + " is needed";
  GameObject* o = r.object(id);
  if (!o) return "reference \"#" + id + "\" does not resolve";
  Component* found = component_on(o, want);
  if (!found) return "object \"" + id + "\" has no " + want.name;
  c.set(value, found);
  return {};
}

void write_component_value(const ValueCodec& c, const void* value, JsonValue& out) {
  const Component* to = c.get(value);
  as_json(out) = to ? Json("#" + to->object().id + "/" + to->type().name) : Json();
}

// Components aren't mapped directly: the owner is mapped, then the component of the field's type
// is looked up on the new owner. If the new owner is null or has no such component, the reference
// becomes null. An owner that maps to itself keeps the exact pointer.
void remap_component_value(const ValueCodec& c, void* value, const RefRemap& m) {
  Component* to = c.get(value);
  if (!to) return;
  GameObject* o = owner_of(to);
  GameObject* mapped = m(o);
  if (mapped != o) c.set(value, component_on(mapped, c.target()));
}

// On an error the elements before the bad one are already written, so the caller must discard
// `scratch`. The index is put in front of the message, and nested lists add up, as in "[2]: [0]:
// expected an integer, got a text".
FieldError read_list_value(const ValueCodec& c, void* scratch, const JsonValue& in, const RefResolver& r) {
  const Json& v = as_json(in);
  if (!v.is_array()) return std::string("expected an array, got ") + std::string(json_kind(v));
  c.resize(scratch, v.size());
  const ValueCodec& e = *c.element;
  for (size_t i = 0; i < v.size(); ++i)
    if (auto err = e.read(e, c.at(scratch, i), as_value(v[i]), r)) return "[" + std::to_string(i) + "]: " + *err;
  return {};
}

void write_list_value(const ValueCodec& c, const void* value, JsonValue& into) {
  Json& out = as_json(into);
  // Set before the loop so that an empty list is written as [] and not as null.
  out = Json::array();
  const ValueCodec& e = *c.element;
  // `at` gives a writable address; writing only reads through it.
  void* list = const_cast<void*>(value);
  for (size_t i = 0, n = c.size(value); i < n; ++i) {
    Json item;
    e.write(e, c.at(list, i), as_value(item));
    out.push_back(std::move(item));
  }
}

void remap_list_value(const ValueCodec& c, void* value, const RefRemap& m) {
  const ValueCodec& e = *c.element;
  // Calls the element's remap without a test, so the element codec must have one.
  for (size_t i = 0, n = c.size(value); i < n; ++i) e.remap(e, c.at(value, i), m);
}

GameObject* owner_of(const Component* c) { return c ? &c->object() : nullptr; }

// Passing null through lets remap_component_value use an owner that was mapped to nothing.
Component* component_on(GameObject* o, const TypeInfo& want) { return o ? o->get(want) : nullptr; }

}  // namespace ob
