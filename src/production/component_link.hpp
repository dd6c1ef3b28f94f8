#pragma once
// A reference to a component whose class belongs to another part of the game,
// written "#id/Type" in scene files and bound by the type's name when the scene
// is read. A machine that needs one field or one operation of such a component
// (a driller sets the spin rate of its drill's spinner, the oil field wakes a
// thief spawner) holds it this way instead of depending on that class.
#include "platform/reflect.hpp"

#include <string_view>

namespace ob {

struct ComponentLink {
  Component* target = nullptr;

  explicit operator bool() const;
  // Sets a number field of the target by name; false when there is no target
  // or it has no such field.
  bool set_float(std::string_view field, float value) const;
  // Runs a no-argument operation of the target; false when it has none.
  bool call(std::string_view operation) const;
};

template <>
struct FieldCodec<ComponentLink> {
  static constexpr const char* kind = "component";
  static FieldError read(ComponentLink& out, const Json& v, const RefResolver& r);
  static Json write(const ComponentLink& v) { return write_component_ref(v.target); }
  static void remap(ComponentLink& v, const RefRemap& m);
};

}  // namespace ob
