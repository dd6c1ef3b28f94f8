#include "platform/reflect.hpp"

#include "platform/scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ob {

TypeRegistry& TypeRegistry::instance() {
  static TypeRegistry registry;
  return registry;
}

std::vector<std::string> TypeRegistry::names() const {
  std::vector<std::string> out;
  for (auto& [n, t] : types_) out.push_back(n);
  std::sort(out.begin(), out.end());
  return out;
}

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

FieldError read_float_number(const Json& v, float& out) {
  if (!v.is_number()) return std::string("expected a number, got ") + std::string(json_kind(v));
  const double wide = v.get<double>();
  if (!std::isfinite(wide) || std::fabs(wide) > std::numeric_limits<float>::max())
    return "number " + v.dump() + " is out of range for a float";
  out = static_cast<float>(wide);
  return std::nullopt;
}

namespace {
// "#id" or "#id/Type" -> (id, type).
bool split_ref(const Json& v, std::string& id, std::string& type) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  if (s.size() < 2 || s[0] != '#') return false;
  const auto slash = s.find('/', 1);
  id = s.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  type = slash == std::string::npos ? std::string() : s.substr(slash + 1);
  return !id.empty();
}
}  // namespace

FieldError read_object_ref(const Json& v, const RefResolver& r, GameObject*& out) {
  if (v.is_null()) {
    out = nullptr;
    return std::nullopt;
  }
  std::string id, type;
  if (!split_ref(v, id, type) || !type.empty())
    return std::string("expected an object reference \"#id\", got ") +
           (v.is_string() ? "\"" + v.get<std::string>() + "\"" : std::string(json_kind(v)));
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
  if (!type.empty() && type != want.name)
    return "reference \"#" + id + "/" + type + "\" names " + type + " where " + want.name + " is needed";
  GameObject* o = r.object(id);
  if (!o) return "reference \"#" + id + "\" does not resolve";
  out = component_on(o, want);
  if (!out) return "object \"" + id + "\" has no " + want.name;
  return std::nullopt;
}

Json write_object_ref(const GameObject* o) { return o ? Json("#" + o->id) : Json(); }

Json write_component_ref(const Component* c) {
  return c ? Json("#" + c->object().id + "/" + c->type().name) : Json();
}

GameObject* owner_of(const Component* c) { return c ? &c->object() : nullptr; }

Component* component_on(GameObject* o, const TypeInfo& want) { return o ? o->get(want) : nullptr; }

}  // namespace ob
