// Bindings of buttons and sliders: read from scene files and run.
#include "platform/ui.hpp"

#include "platform/reflect_json.hpp"

#include <nlohmann/json.hpp>

namespace ob {

namespace {
// Makes a heap copy that the caller owns; null stays null.
const JsonValue* copy_argument(const JsonValue* a) { return a ? &as_value(*new Json(as_json(*a))) : nullptr; }
// Deletes as Json, the type copy_argument and read_binding allocate, not as the JsonValue the
// header shows.
void drop_argument(const JsonValue* a) {
  if (a) delete &as_json(*a);
}
}  // namespace

// The target pointer is shared because a binding does not own its object; the argument is
// duplicated because each binding's destructor frees its own.
Binding::Binding(const Binding& o)
    : target(o.target), component(o.component), operation(o.operation), argument(copy_argument(o.argument)),
      text(o.text) {}

Binding& Binding::operator=(const Binding& o) {
  // Without this check, self-assignment would free the argument and then go on using its text.
  if (this == &o) return *this;
  const JsonValue* copied = copy_argument(o.argument);
  drop_argument(argument);
  target = o.target;
  component = o.component;
  operation = o.operation;
  argument = copied;
  text = o.text;
  return *this;
}

Binding::~Binding() { drop_argument(argument); }

FieldError Binding::run() const {
  const Json* arg = argument ? &as_json(*argument) : nullptr;
  if (!target || target->destroyed()) return "target of \"" + text + "\" is gone";
  if (component.empty()) {
    if (operation == "SetActive") {
      // Anything but a JSON true deactivates the target, including a missing argument or the
      // number 1.
      target->set_active(arg && arg->is_boolean() && arg->get<bool>());
      return {};
    }
    if (operation == "SendMessage" && arg && arg->is_string()) {
      target->send_message(arg->get<std::string>());
      return {};
    }
    return "unknown object action \"" + operation + "\"";
  }
  // Looked up by name on each run, so a component that is no longer there gives an error text.
  Component* c = target->get(component);
  if (!c) return "\"" + target->id + "\" has no " + component;
  const OpInfo* op = c->type().op(operation);
  if (!op) return component + " has no operation \"" + operation + "\"";
  return call_op(*op, *c, arg);
}

namespace {

// Builds the binding in a local and assigns it to out only after the checks pass, so a failed read
// leaves out unchanged and the local's destructor frees any argument.
FieldError read_binding(Binding& out, const Json& v, const RefResolver& r) {
  if (!v.is_string()) return std::string("expected a binding \"#id/Type.Operation\", got ") + std::string(json_kind(v));
  const std::string s = v.get<std::string>();
  Binding b;
  b.text = s;
  std::string why;
  const auto call = parse_call(s, &why);
  if (!call) return "binding \"" + s + "\" " + why;
  const std::string& id = call->id;
  b.component = call->type;
  if (call->argument) {
    // Parsing with exceptions off gives a discarded value on bad JSON: (5) becomes a number,
    // (true) a boolean, and (Go) fails to parse and becomes the string "Go".
    Json argument = Json::parse(*call->argument, nullptr, false);
    if (argument.is_discarded()) argument = *call->argument;  // a bare word is a text
    // An argument written as null is stored as none, so the arity check below treats it as absent.
    if (!argument.is_null()) b.argument = &as_value(*new Json(std::move(argument)));
  }
  b.operation = call->operation;
  b.target = r.object(id);
  if (!b.target) return "binding \"" + s + "\": reference \"#" + id + "\" does not resolve";
  if (b.component.empty()) {
    // Checked at reading, so a misspelt action is reported then and not at the first press.
    if (b.operation != "SetActive" && b.operation != "SendMessage")
      return "binding \"" + s + "\": objects only offer SetActive and SendMessage";
  } else {
    const TypeInfo* t = TypeRegistry::instance().find(b.component);
    if (!t) return "binding \"" + s + "\": unknown component type " + b.component;
    if (!b.target->get(*t)) return "binding \"" + s + "\": \"" + id + "\" has no " + b.component;
    const OpInfo* op = t->op(b.operation);
    if (!op) return "binding \"" + s + "\": " + b.component + " has no operation " + b.operation;
    // Both sides are booleans: an operation of arity 1 must have an argument, and one of arity 0
    // must not.
    if ((op->arity == 1) != (b.argument != nullptr))
      return "binding \"" + s + "\": " + b.operation + (op->arity ? " needs an argument" : " takes no argument");
  }
  // Binding declares copy operations and no move, so this copies; the argument is duplicated and b
  // frees its own on return.
  out = std::move(b);
  return {};
}

}  // namespace

const ValueCodec& FieldCodec<Binding>::ops() {
  static const ValueCodec c = [] {
    ValueCodec b;
    b.read = [](const ValueCodec&, void* value, const JsonValue& v, const RefResolver& r) {
      return read_binding(*static_cast<Binding*>(value), as_json(v), r);
    };
    // Writes the string kept from reading instead of rebuilding it from the parts.
    b.write = [](const ValueCodec&, const void* value, JsonValue& out) {
      as_json(out) = static_cast<const Binding*>(value)->text;
    };
    // The target is the only object pointer in a binding, so nothing else needs remapping.
    b.remap = [](const ValueCodec&, void* value, const RefRemap& m) {
      auto& bound = *static_cast<Binding*>(value);
      bound.target = m(bound.target);
    };
    return b;
  }();
  return c;
}

}  // namespace ob
