#pragma once
// Field and operation tables per component type. The scene loader fills fields
// from scene files, named messages and button bindings call operations by
// name, and the automation driver reads and writes fields through them.
// Every component's file includes this, so it stays light: no JSON (values pass as an opaque
// JsonValue; reflect_json.hpp reads and writes them, compiled where JSON is), no <functional>,
// no maps.
#include "platform/callback.hpp"

#include <glm/vec3.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The other vector sizes by name only (glm declares the template with vec3); their codecs are
// compiled in reflect.cpp.
namespace glm {
typedef vec<2, float, defaultp> vec2;
typedef vec<4, float, defaultp> vec4;
}  // namespace glm

namespace ob {

class Component;
class GameObject;
struct TypeInfo;
struct Rect;   // ui_types.hpp
struct Point;  // ui_types.hpp
struct Color;  // ui_types.hpp
// A JSON value (nlohmann::json) seen only by address here; reflect_json.hpp converts.
struct JsonValue;

// Resolves "#id" and "#id/Type" references while a scene is read.
class RefResolver {
 public:
  virtual ~RefResolver() = default;
  virtual GameObject* object(std::string_view id) const = 0;
};

// Maps references inside a copied template to the copies.
using RefRemap = FunctionRef<GameObject*(GameObject*)>;

// Why a value was refused; empty (false) when it was taken.
class FieldError {
 public:
  FieldError() = default;
  FieldError(std::string why) : why_(std::move(why)), failed_(true) {}  // NOLINT: a reason converts
  FieldError(const char* why) : FieldError(std::string(why)) {}         // NOLINT
  explicit operator bool() const { return failed_; }
  bool has_value() const { return failed_; }
  const std::string& operator*() const { return why_; }
  const std::string* operator->() const { return &why_; }

 private:
  std::string why_;
  bool failed_ = false;
};

// How one kind of value is read from and written to JSON, as plain functions over the value's
// address. Every field of one kind shares its codec; lists and component references carry the
// few typed steps (resize, element address, the wanted type) that the shared code needs.
struct ValueCodec {
  FieldError (*read)(const ValueCodec&, void* value, const JsonValue& v, const RefResolver& r) = nullptr;
  void (*write)(const ValueCodec&, const void* value, JsonValue& out) = nullptr;
  // Only for values that hold references: redirect those that point into a copied subtree.
  void (*remap)(const ValueCodec&, void* value, const RefRemap& m) = nullptr;
  // Lists: the element's codec and the list's own steps.
  const ValueCodec* element = nullptr;
  std::size_t (*size)(const void* list) = nullptr;
  void (*resize)(void* list, std::size_t n) = nullptr;
  void* (*at)(void* list, std::size_t i) = nullptr;
  // Component references: the wanted type and the typed pointer's get and set.
  const TypeInfo& (*target)() = nullptr;
  Component* (*get)(const void* value) = nullptr;
  void (*set)(void* value, Component* c) = nullptr;
};

// A field's value by address: a member directly, a property through a copy.
using FieldModify = Callback<FieldError(Component&, FunctionRef<FieldError(void*)>)>;
using FieldView = Callback<void(const Component&, FunctionRef<void(const void*)>)>;

// JSON reading and writing of fields and calls of operations: reflect_json.hpp.
struct FieldInfo {
  std::string name;
  std::string kind;  // for messages: "int", "float", "object", "Label" ...
  const ValueCodec* codec = nullptr;
  FieldModify modify;
  FieldView view;
  bool is_member = true;  // properties are process-wide values: never copied with a template

  // The value when it is a whole number (an int field or property), for readers without JSON.
  bool whole_number(const Component& c, long& out) const;
  // Whether the field holds references that a copied template redirects.
  bool remaps() const { return is_member && codec && codec->remap; }
  void remap(Component& c, const RefRemap& m) const;
};

struct OpInfo {
  std::string name;
  int arity = 0;  // 0 or 1
  Callback<FieldError(Component&, const JsonValue* arg)> call;
};

struct TypeInfo {
  std::string name;
  // A new component of the type (or a copy of one), owned by the caller.
  Component* (*create)() = nullptr;
  Component* (*clone)(const Component&) = nullptr;
  std::vector<FieldInfo> fields;
  std::vector<OpInfo> ops;  // in the order reflect() lists them
  // Whether the class overrides update() / late_update(): the frame visits only those.
  bool updates = true;
  bool late_updates = true;

  const FieldInfo* field(std::string_view n) const {
    for (const auto& f : fields)
      if (f.name == n) return &f;
    return nullptr;
  }
  const OpInfo* op(std::string_view n) const {
    for (const auto& o : ops)
      if (o.name == n) return &o;
    return nullptr;
  }
};

// Name -> type, filled at static initialisation by OB_REGISTER_COMPONENT (the game's libraries
// are linked whole, so every component's file is in the program). The table is in reflect.cpp.
class TypeRegistry {
 public:
  static TypeRegistry& instance();
  void add(const TypeInfo& info);
  const TypeInfo* find(std::string_view name) const;
  std::vector<std::string> names() const;  // sorted

 private:
  TypeRegistry() = default;
};

// The tables of a component type; defined in the component's file by OB_REGISTER_COMPONENT.
template <class T>
const TypeInfo& type_of() {
  return T::static_type();
}

// ---- value codecs -----------------------------------------------------------

GameObject* owner_of(const Component* c);
Component* component_on(GameObject* o, const TypeInfo& want);

// Each specialisation gives `kind` and `ops()`, the value's codec (compiled where JSON is).
template <class T, class = void>
struct FieldCodec;

#define OB_PLAIN_CODEC(Type, Kind)              \
  template <>                                   \
  struct FieldCodec<Type> {                     \
    static constexpr const char* kind = Kind;   \
    static const ValueCodec& ops();             \
  };
OB_PLAIN_CODEC(int, "int")
OB_PLAIN_CODEC(float, "float")
OB_PLAIN_CODEC(bool, "bool")
OB_PLAIN_CODEC(std::string, "text")
OB_PLAIN_CODEC(glm::vec2, "vec2")
OB_PLAIN_CODEC(glm::vec3, "vec3")
OB_PLAIN_CODEC(glm::vec4, "vec4")
OB_PLAIN_CODEC(GameObject*, "object")
// The widgets' values read and write as the glm vectors of their size.
OB_PLAIN_CODEC(Rect, "vec4")
OB_PLAIN_CODEC(Point, "vec2")
OB_PLAIN_CODEC(Color, "vec4")
#undef OB_PLAIN_CODEC

// The shared steps of component references and lists.
FieldError read_component_value(const ValueCodec& c, void* value, const JsonValue& v, const RefResolver& r);
void write_component_value(const ValueCodec& c, const void* value, JsonValue& out);
void remap_component_value(const ValueCodec& c, void* value, const RefRemap& m);
FieldError read_list_value(const ValueCodec& c, void* scratch, const JsonValue& v, const RefResolver& r);
void write_list_value(const ValueCodec& c, const void* value, JsonValue& out);
void remap_list_value(const ValueCodec& c, void* value, const RefRemap& m);

template <class T>
struct FieldCodec<T*, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static constexpr const char* kind = "component";
  static const ValueCodec& ops() {
    static const ValueCodec codec = [] {
      ValueCodec c;
      c.read = &read_component_value;
      c.write = &write_component_value;
      c.remap = &remap_component_value;
      c.target = &type_of<T>;
      c.get = [](const void* v) -> Component* { return *static_cast<T* const*>(v); };
      c.set = [](void* v, Component* to) { *static_cast<T**>(v) = static_cast<T*>(to); };
      return c;
    }();
    return codec;
  }
};

template <class E>
struct FieldCodec<std::vector<E>> {
  static constexpr const char* kind = "list";
  static const ValueCodec& ops() {
    static const ValueCodec codec = [] {
      ValueCodec c;
      // All or nothing: the items are read into a scratch list that replaces the field's only
      // when every item reads.
      c.read = [](const ValueCodec& self, void* value, const JsonValue& v, const RefResolver& r) -> FieldError {
        std::vector<E> items;
        if (auto e = read_list_value(self, &items, v, r)) return e;
        *static_cast<std::vector<E>*>(value) = std::move(items);
        return {};
      };
      c.write = &write_list_value;
      c.element = &FieldCodec<E>::ops();
      if (c.element->remap) c.remap = &remap_list_value;
      c.size = [](const void* l) { return static_cast<const std::vector<E>*>(l)->size(); };
      c.resize = [](void* l, std::size_t n) { static_cast<std::vector<E>*>(l)->resize(n); };
      c.at = [](void* l, std::size_t i) -> void* { return &(*static_cast<std::vector<E>*>(l))[i]; };
      return c;
    }();
    return codec;
  }
};

// Arguments of operations name no objects.
const RefResolver& no_refs();

// A readable kind for messages and tools: "int", "Label", "list of object" ...
template <class F>
std::string kind_of() {
  if constexpr (std::is_pointer_v<F> && std::is_base_of_v<Component, std::remove_pointer_t<F>>)
    return std::string(std::remove_pointer_t<F>::type_name);
  else if constexpr (requires { typename F::value_type; } && !std::is_same_v<F, std::string>)
    return "list of " + kind_of<typename F::value_type>();
  else
    return FieldCodec<F>::kind;
}

// ---- building the tables ----------------------------------------------------

template <class T>
class Reflector {
 public:
  explicit Reflector(TypeInfo& info) : info_(info) {}

  template <class F>
  Reflector& field(const char* name, F T::*member) {
    FieldInfo f;
    f.name = name;
    f.kind = kind_of<F>();
    f.codec = &FieldCodec<F>::ops();
    f.modify = [member](Component& c, FunctionRef<FieldError(void*)> fn) {
      return fn(&(static_cast<T&>(c).*member));
    };
    f.view = [member](const Component& c, FunctionRef<void(const void*)> fn) {
      fn(&(static_cast<const T&>(c).*member));
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A value that is not a plain member (a process-wide value shown as a field).
  // `get` is called as F(const T&), `set` as void(T&, const F&).
  template <class F, class Get, class Set>
  Reflector& property(const char* name, Get get, Set set) {
    FieldInfo f;
    f.name = name;
    f.kind = kind_of<F>();
    f.codec = &FieldCodec<F>::ops();
    f.is_member = false;
    f.modify = [set](Component& c, FunctionRef<FieldError(void*)> fn) -> FieldError {
      F value{};
      if (auto e = fn(&value)) return e;
      set(static_cast<T&>(c), value);
      return {};
    };
    f.view = [get](const Component& c, FunctionRef<void(const void*)> fn) {
      const F value = static_cast<F>(get(static_cast<const T&>(c)));
      fn(&value);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  Reflector& op(const char* name, void (T::*fn)()) {
    return add_op(OpInfo{name, 0, [fn](Component& c, const JsonValue*) -> FieldError {
                           (static_cast<T&>(c).*fn)();
                           return {};
                         }});
  }

  template <class A>
  Reflector& op(const char* name, void (T::*fn)(A)) {
    using Arg = std::remove_cvref_t<A>;
    return add_op(OpInfo{name, 1, [fn](Component& c, const JsonValue* arg) -> FieldError {
                           if (!arg) return "needs an argument";
                           Arg value{};
                           const ValueCodec& codec = FieldCodec<Arg>::ops();
                           if (auto e = codec.read(codec, &value, *arg, no_refs())) return e;
                           (static_cast<T&>(c).*fn)(value);
                           return {};
                         }});
  }

 private:
  // A second operation of the same name replaces the first.
  Reflector& add_op(OpInfo op) {
    for (auto& o : info_.ops)
      if (o.name == op.name) {
        o = std::move(op);
        return *this;
      }
    info_.ops.push_back(std::move(op));
    return *this;
  }
  TypeInfo& info_;
};

template <class T>
TypeInfo build_type_info() {
  TypeInfo t;
  t.name = std::string(T::type_name);
  t.create = []() -> Component* { return new T(); };
  t.clone = [](const Component& c) -> Component* { return new T(static_cast<const T&>(c)); };
  // An inherited hook names Component as its class; an override names T (or a base between).
  t.updates = !std::is_same_v<decltype(&T::update), void (Component::*)()>;
  t.late_updates = !std::is_same_v<decltype(&T::late_update), void (Component::*)()>;
  Reflector<T> r(t);
  T::reflect(r);
  return t;
}

}  // namespace ob

// Inside a component class: names the type and ties it to its tables.
#define OB_COMPONENT(Type)                                          \
 public:                                                            \
  static constexpr std::string_view type_name = #Type;              \
  static const ::ob::TypeInfo& static_type();                       \
  const ::ob::TypeInfo& type() const override { return static_type(); }

// In the component's .cpp: builds the type's tables, once, on first use.
#define OB_DEFINE_COMPONENT(Type)                                                \
  const ::ob::TypeInfo& Type::static_type() {                                    \
    static const ::ob::TypeInfo info = ::ob::build_type_info<Type>();            \
    return info;                                                                 \
  }

// In the component's .cpp: its tables, and the type known to scene files by its name.
#define OB_REGISTER_COMPONENT(Type)                                              \
  OB_DEFINE_COMPONENT(Type)                                                      \
  namespace {                                                                    \
  const bool ob_registered_##Type = [] {                                         \
    ::ob::TypeRegistry::instance().add(::ob::type_of<Type>());                   \
    return true;                                                                 \
  }();                                                                           \
  }
