/*
 * Binds "#id/Type" references to components and reaches their fields and operations by name
 * through reflection, so callers need not know the class. Each access first checks that the target
 * is still there.
 */
#include "production/component_link.hpp"

#include "platform/scene.hpp"

namespace ob {

namespace {
// The codec's read needs a resolver, but a float holds no references, so this one finds nothing.
struct NoRefs final : RefResolver {
  GameObject* object(std::string_view) const override { return nullptr; }
};
}  // namespace

ComponentLink::operator bool() const { return target && !target->removed(); }

bool ComponentLink::set_float(std::string_view field, float value) const {
  if (!*this) return false;
  const FieldInfo* f = target->type().field(field);
  if (!f || f->kind != "float") return false;
  // read returns an error or nothing, hence the negation: no error means true.
  return !f->read(*target, Json(value), NoRefs{});
}

bool ComponentLink::call(std::string_view operation) const {
  if (!*this) return false;
  const OpInfo* op = target->type().op(operation);
  if (!op || op->arity != 0) return false;
  return !op->call(*target, nullptr);
}

FieldError FieldCodec<ComponentLink>::read(ComponentLink& out, const Json& v, const RefResolver& r) {
  if (v.is_null()) {
    out.target = nullptr;
    return std::nullopt;
  }
  const std::string s = v.is_string() ? v.get<std::string>() : std::string();
  const auto slash = s.find('/');
  // The shortest form accepted is "#a/T", with 4 characters and the slash at index 2; "#/Type" has
  // it at 1 and fails for its empty id.
  if (s.size() < 4 || s[0] != '#' || slash == std::string::npos || slash < 2 || slash + 1 >= s.size())
    return "expected a component reference \"#id/Type\", got " +
           (v.is_string() ? "\"" + s + "\"" : std::string(json_kind(v)));
  const std::string id = s.substr(1, slash - 1);
  const std::string type = s.substr(slash + 1);
  GameObject* o = r.object(id);
  if (!o) return "reference \"#" + id + "\" does not resolve";
  Component* c = o->get(std::string_view(type));
  if (!c) return "object \"" + id + "\" has no " + type;
  out.target = c;
  return std::nullopt;
}

void FieldCodec<ComponentLink>::remap(ComponentLink& v, const RefRemap& m) {
  if (!v.target) return;
  GameObject* o = owner_of(v.target);
  GameObject* mapped = m(o);
  // An owner mapped to itself keeps the link. Otherwise the link moves to the same component type
  // on the new object, or becomes null if there is none.
  if (mapped != o) v.target = mapped ? mapped->get(v.target->type()) : nullptr;
}

}  // namespace ob
