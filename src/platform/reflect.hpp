#pragma once
// Field and operation tables per component type. The scene loader fills fields
// from scene files, named messages and button bindings call operations by
// name, and the automation driver reads and writes fields through them.
// Only the JSON library's declarations: the codecs that read and write values are compiled once,
// in reflect.cpp, so a component's file does not compile the whole library.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace ob {

class Component;
class GameObject;
struct TypeInfo;
using Json = nlohmann::json;

// Resolves "#id" and "#id/Type" references while a scene is read.
class RefResolver {
 public:
  virtual ~RefResolver() = default;
  virtual GameObject* object(std::string_view id) const = 0;
};

// Maps references inside a copied template to the copies.
using RefRemap = std::function<GameObject*(GameObject*)>;

using FieldError = std::optional<std::string>;

// How one kind of value is read from and written to JSON, as plain functions over the value's
// address. Every field of one kind shares its codec; lists and component references carry the
// few typed steps (resize, element address, the wanted type) that the shared code needs.
struct ValueCodec {
  FieldError (*read)(const ValueCodec&, void* value, const Json& v, const RefResolver& r) = nullptr;
  void (*write)(const ValueCodec&, const void* value, Json& out) = nullptr;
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

struct FieldInfo {
  std::string name;
  std::string kind;  // for messages: "int", "float", "object", "Label" ...
  const ValueCodec* codec = nullptr;
  // The field's value by address: a member directly, a property through a copy.
  std::function<FieldError(Component&, const std::function<FieldError(void*)>&)> modify;
  std::function<void(const Component&, const std::function<void(const void*)>&)> view;
  bool is_member = true;  // properties are process-wide values: never copied with a template

  FieldError read(Component& c, const Json& v, const RefResolver& r) const;
  Json write(const Component& c) const;
  // The value when it is a whole number (an int field or property), for readers without JSON.
  std::optional<long> whole_number(const Component& c) const;
  // Whether the field holds references that a copied template redirects.
  bool remaps() const { return is_member && codec && codec->remap; }
  void remap(Component& c, const RefRemap& m) const;
};

struct OpInfo {
  std::string name;
  int arity = 0;  // 0 or 1
  std::function<FieldError(Component&, const Json* arg)> call;
};

struct TypeInfo {
  std::string name;
  std::function<std::unique_ptr<Component>()> create;
  std::function<std::unique_ptr<Component>(const Component&)> clone;
  std::vector<FieldInfo> fields;
  std::unordered_map<std::string, OpInfo> ops;
  // Whether the class overrides update() / late_update(): the frame visits only those.
  bool updates = true;
  bool late_updates = true;

  const FieldInfo* field(std::string_view n) const {
    for (const auto& f : fields)
      if (f.name == n) return &f;
    return nullptr;
  }
  const OpInfo* op(std::string_view n) const {
    auto it = ops.find(std::string(n));
    return it == ops.end() ? nullptr : &it->second;
  }
};

// Name -> type, filled at static initialisation by OB_REGISTER_COMPONENT (the game's libraries
// are linked whole, so every component's file is in the program).
class TypeRegistry {
 public:
  static TypeRegistry& instance();
  void add(const TypeInfo& info) { types_[info.name] = &info; }
  const TypeInfo* find(std::string_view name) const {
    auto it = types_.find(std::string(name));
    return it == types_.end() ? nullptr : it->second;
  }
  std::vector<std::string> names() const;

 private:
  std::unordered_map<std::string, const TypeInfo*> types_;
};

// The tables of a component type; defined in the component's file by OB_REGISTER_COMPONENT.
template <class T>
const TypeInfo& type_of() {
  return T::static_type();
}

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

// ---- value codecs -----------------------------------------------------------

GameObject* owner_of(const Component* c);
Component* component_on(GameObject* o, const TypeInfo& want);
// "a text", "an array" ... for messages.
std::string_view json_kind(const Json& v);

// A number that a float holds: a value beyond its range (1e300) is refused, not made infinite.
FieldError read_float_number(const Json& v, float& out);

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
#undef OB_PLAIN_CODEC

// The shared steps of component references and lists.
FieldError read_component_value(const ValueCodec& c, void* value, const Json& v, const RefResolver& r);
void write_component_value(const ValueCodec& c, const void* value, Json& out);
void remap_component_value(const ValueCodec& c, void* value, const RefRemap& m);
FieldError read_list_value(const ValueCodec& c, void* scratch, const Json& v, const RefResolver& r);
void write_list_value(const ValueCodec& c, const void* value, Json& out);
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
      c.read = [](const ValueCodec& self, void* value, const Json& v, const RefResolver& r) -> FieldError {
        std::vector<E> items;
        if (auto e = read_list_value(self, &items, v, r)) return e;
        *static_cast<std::vector<E>*>(value) = std::move(items);
        return std::nullopt;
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

// One value read or written outside a field (scene files' own entries, operation arguments).
template <class F>
FieldError read_value(F& out, const Json& v, const RefResolver& r) {
  const ValueCodec& c = FieldCodec<F>::ops();
  return c.read(c, &out, v, r);
}
template <class F>
void write_value(const F& value, Json& out) {
  const ValueCodec& c = FieldCodec<F>::ops();
  c.write(c, &value, out);
}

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
    f.modify = [member](Component& c, const std::function<FieldError(void*)>& fn) {
      return fn(&(static_cast<T&>(c).*member));
    };
    f.view = [member](const Component& c, const std::function<void(const void*)>& fn) {
      fn(&(static_cast<const T&>(c).*member));
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A value that is not a plain member (a process-wide value shown as a field).
  template <class F>
  Reflector& property(const char* name, std::function<F(const T&)> get,
                      std::function<void(T&, const F&)> set) {
    FieldInfo f;
    f.name = name;
    f.kind = kind_of<F>();
    f.codec = &FieldCodec<F>::ops();
    f.is_member = false;
    f.modify = [set](Component& c, const std::function<FieldError(void*)>& fn) -> FieldError {
      F value{};
      if (auto e = fn(&value)) return e;
      set(static_cast<T&>(c), value);
      return std::nullopt;
    };
    f.view = [get](const Component& c, const std::function<void(const void*)>& fn) {
      const F value = get(static_cast<const T&>(c));
      fn(&value);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  Reflector& op(const char* name, void (T::*fn)()) {
    info_.ops[name] = OpInfo{name, 0, [fn](Component& c, const Json*) -> FieldError {
                               (static_cast<T&>(c).*fn)();
                               return std::nullopt;
                             }};
    return *this;
  }

  template <class A>
  Reflector& op(const char* name, void (T::*fn)(A)) {
    using Arg = std::remove_cvref_t<A>;
    info_.ops[name] = OpInfo{name, 1, [fn](Component& c, const Json* arg) -> FieldError {
                               if (!arg) return std::string("needs an argument");
                               Arg value{};
                               if (auto e = read_value(value, *arg, no_refs())) return e;
                               (static_cast<T&>(c).*fn)(value);
                               return std::nullopt;
                             }};
    return *this;
  }

 private:
  TypeInfo& info_;
};

template <class T>
TypeInfo build_type_info() {
  TypeInfo t;
  t.name = std::string(T::type_name);
  t.create = [] { return std::unique_ptr<Component>(new T()); };
  t.clone = [](const Component& c) { return std::unique_ptr<Component>(new T(static_cast<const T&>(c))); };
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
