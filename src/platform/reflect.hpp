#pragma once
// Field and operation tables per component type. The scene loader fills fields
// from scene files, named messages and button bindings call operations by
// name, and the automation driver reads and writes fields through them.
#include <nlohmann/json.hpp>

#include <functional>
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

struct FieldInfo {
  std::string name;
  std::string kind;  // for messages: "int", "float", "object", "Label" ...
  std::function<FieldError(Component&, const Json&, const RefResolver&)> read;
  std::function<Json(const Component&)> write;
  // Only for reference fields: redirect references that point into a copied subtree.
  std::function<void(Component&, const RefRemap&)> remap;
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

// Name -> type, filled at static initialisation by OB_REGISTER_COMPONENT.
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

template <class T>
const TypeInfo& type_of();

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

FieldError read_object_ref(const Json& v, const RefResolver& r, GameObject*& out);
FieldError read_component_ref(const Json& v, const RefResolver& r, const TypeInfo& want,
                              Component*& out);
Json write_object_ref(const GameObject* o);
Json write_component_ref(const Component* c);
GameObject* owner_of(const Component* c);
Component* component_on(GameObject* o, const TypeInfo& want);
std::string_view json_kind(const Json& v);

// A number that a float holds: a value beyond its range (1e300) is refused, not made infinite.
FieldError read_float_number(const Json& v, float& out);

template <class T, class = void>
struct FieldCodec;

template <>
struct FieldCodec<int> {
  static constexpr const char* kind = "int";
  static FieldError read(int& out, const Json& v, const RefResolver&) {
    if (v.is_number_integer() || v.is_number_unsigned()) {
      // Unsigned numbers past the signed 64-bit range would wrap if read as int64.
      if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX))
        return "integer out of 32-bit range";
      const auto wide = v.get<int64_t>();
      if (wide < INT32_MIN || wide > INT32_MAX) return "integer out of 32-bit range";
      out = static_cast<int>(wide);
      return std::nullopt;
    }
    return std::string("expected an integer, got ") + std::string(json_kind(v));
  }
  static Json write(const int& v) { return v; }
};

template <>
struct FieldCodec<float> {
  static constexpr const char* kind = "float";
  static FieldError read(float& out, const Json& v, const RefResolver&) {
    return read_float_number(v, out);
  }
  static Json write(const float& v) { return v; }
};

template <>
struct FieldCodec<bool> {
  static constexpr const char* kind = "bool";
  static FieldError read(bool& out, const Json& v, const RefResolver&) {
    if (!v.is_boolean()) return std::string("expected true or false, got ") + std::string(json_kind(v));
    out = v.get<bool>();
    return std::nullopt;
  }
  static Json write(const bool& v) { return v; }
};

template <>
struct FieldCodec<std::string> {
  static constexpr const char* kind = "text";
  static FieldError read(std::string& out, const Json& v, const RefResolver&) {
    if (!v.is_string()) return std::string("expected a text, got ") + std::string(json_kind(v));
    out = v.get<std::string>();
    return std::nullopt;
  }
  static Json write(const std::string& v) { return v; }
};

template <int N>
struct VecCodec {
  using V = glm::vec<N, float, glm::defaultp>;
  static FieldError read(V& out, const Json& v, const RefResolver&) {
    if (!v.is_array() || v.size() != N)
      return "expected an array of " + std::to_string(N) + " numbers";
    for (int i = 0; i < N; ++i) {
      if (!v[i].is_number()) return "expected an array of " + std::to_string(N) + " numbers";
      float value = 0;
      if (auto e = read_float_number(v[i], value)) return e;
      out[i] = value;
    }
    return std::nullopt;
  }
  static Json write(const V& v) {
    Json a = Json::array();
    for (int i = 0; i < N; ++i) a.push_back(v[i]);
    return a;
  }
};
template <>
struct FieldCodec<glm::vec2> : VecCodec<2> {
  static constexpr const char* kind = "vec2";
};
template <>
struct FieldCodec<glm::vec3> : VecCodec<3> {
  static constexpr const char* kind = "vec3";
};
template <>
struct FieldCodec<glm::vec4> : VecCodec<4> {
  static constexpr const char* kind = "vec4";
};

template <>
struct FieldCodec<GameObject*> {
  static constexpr const char* kind = "object";
  static FieldError read(GameObject*& out, const Json& v, const RefResolver& r) {
    return read_object_ref(v, r, out);
  }
  static Json write(GameObject* const& v) { return write_object_ref(v); }
  static void remap(GameObject*& v, const RefRemap& m) { v = m(v); }
};

template <class T>
struct FieldCodec<T*, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static constexpr const char* kind = "component";
  static FieldError read(T*& out, const Json& v, const RefResolver& r) {
    Component* c = nullptr;
    if (auto e = read_component_ref(v, r, type_of<T>(), c)) return e;
    out = static_cast<T*>(c);
    return std::nullopt;
  }
  static Json write(T* const& v) { return write_component_ref(v); }
  static void remap(T*& v, const RefRemap& m) {
    if (!v) return;
    GameObject* o = owner_of(v);
    GameObject* mapped = m(o);
    if (mapped != o) v = static_cast<T*>(component_on(mapped, type_of<T>()));
  }
};

template <class T, class = void>
struct has_remap : std::false_type {};
template <class T>
struct has_remap<T, std::void_t<decltype(FieldCodec<T>::remap(std::declval<T&>(),
                                                                std::declval<const RefRemap&>()))>>
    : std::true_type {};

template <class E>
struct FieldCodec<std::vector<E>> {
  static constexpr const char* kind = "list";
  static FieldError read(std::vector<E>& out, const Json& v, const RefResolver& r) {
    if (!v.is_array()) return std::string("expected an array, got ") + std::string(json_kind(v));
    std::vector<E> items(v.size());
    for (size_t i = 0; i < v.size(); ++i)
      if (auto e = FieldCodec<E>::read(items[i], v[i], r)) return "[" + std::to_string(i) + "]: " + *e;
    out = std::move(items);
    return std::nullopt;
  }
  static Json write(const std::vector<E>& v) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(FieldCodec<E>::write(e));
    return a;
  }
  static void remap(std::vector<E>& v, const RefRemap& m)
    requires has_remap<E>::value
  {
    for (auto& e : v) FieldCodec<E>::remap(e, m);
  }
};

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
    f.read = [member](Component& c, const Json& v, const RefResolver& r) {
      return FieldCodec<F>::read(static_cast<T&>(c).*member, v, r);
    };
    f.write = [member](const Component& c) {
      return FieldCodec<F>::write(static_cast<const T&>(c).*member);
    };
    if constexpr (has_remap<F>::value)
      f.remap = [member](Component& c, const RefRemap& m) {
        FieldCodec<F>::remap(static_cast<T&>(c).*member, m);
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
    f.read = [set](Component& c, const Json& v, const RefResolver& r) -> FieldError {
      F value{};
      if (auto e = FieldCodec<F>::read(value, v, r)) return e;
      set(static_cast<T&>(c), value);
      return std::nullopt;
    };
    f.write = [get](const Component& c) { return FieldCodec<F>::write(get(static_cast<const T&>(c))); };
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
                               struct NoRefs : RefResolver {
                                 GameObject* object(std::string_view) const override { return nullptr; }
                               } none;
                               if (auto e = FieldCodec<Arg>::read(value, *arg, none)) return e;
                               (static_cast<T&>(c).*fn)(value);
                               return std::nullopt;
                             }};
    return *this;
  }

 private:
  TypeInfo& info_;
};

template <class T>
const TypeInfo& type_of() {
  static const TypeInfo info = [] {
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
  }();
  return info;
}

}  // namespace ob

// Inside a component class: names the type and ties it to its tables.
#define OB_COMPONENT(Type)                                          \
 public:                                                            \
  static constexpr std::string_view type_name = #Type;              \
  const ::ob::TypeInfo& type() const override { return ::ob::type_of<Type>(); }

// In the component's .cpp: makes the type known to scene files by its name.
#define OB_REGISTER_COMPONENT(Type)                                              \
  namespace {                                                                    \
  const bool ob_registered_##Type = [] {                                         \
    ::ob::TypeRegistry::instance().add(::ob::type_of<Type>());                   \
    return true;                                                                 \
  }();                                                                           \
  }
