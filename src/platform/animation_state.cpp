// Animation states as scene files write them.
#include "platform/animation.hpp"
#include "platform/reflect_json.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace ob {

namespace {

// Appends to `out` only after every check has passed, so a refused motion adds nothing. An empty
// result means success; otherwise it holds the text of the error.
FieldError read_part_motion(const Json& m, std::vector<PartMotion>& out) {
  // The order matters: `contains` must hold before the const `m["part"]`, since nlohmann's const
  // lookup does not allow a missing key.
  if (!m.is_object() || !m.contains("part") || !m["part"].is_string() || m["part"].get<std::string>().empty())
    return std::string("a part motion needs a text \"part\"");
  PartMotion pm;
  pm.part = m["part"].get<std::string>();
  int kinds = 0;
  for (auto& [k, v] : m.items()) {
    if (k == "part") continue;
    if (k == "spin") pm.kind = PartMotion::Kind::Spin;
    else if (k == "swing") pm.kind = PartMotion::Kind::Swing;
    else if (k == "move") pm.kind = PartMotion::Kind::Move;
    else return "part \"" + pm.part + "\": unknown entry \"" + k + "\"";
    // Counts the motion entries, since each one overwrites `kind` and `amount`. A part with both
    // spin and swing ends at 2, one with only its name at 0, and both are refused below.
    ++kinds;
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
      return "part \"" + pm.part + "\": " + k + " must be three numbers";
    pm.amount = glm::vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
    // A number such as 1e300 is valid JSON but does not fit a float, so finiteness is tested after
    // the conversion.
    if (!std::isfinite(pm.amount.x) || !std::isfinite(pm.amount.y) || !std::isfinite(pm.amount.z))
      return "part \"" + pm.part + "\": " + k + " must be finite";
  }
  if (kinds != 1) return "part \"" + pm.part + "\" needs exactly one of spin, swing or move";
  out.push_back(pm);
  return {};
}

const char* kind_name(PartMotion::Kind k) {
  switch (k) {
    case PartMotion::Kind::Spin: return "spin";
    case PartMotion::Kind::Swing: return "swing";
    case PartMotion::Kind::Move: return "move";
  }
  // Reached only by a value outside the enum; the switch covers each named kind.
  return "spin";
}

// Builds the state in a local and moves it into `out` at the very end, so a failed read leaves the
// caller's state as it was. Entries that are absent keep the defaults of AnimState.
FieldError read_state(AnimState& out, const Json& v) {
  if (!v.is_object()) return std::string("expected a state object, got ") + std::string(json_kind(v));
  AnimState s;
  for (auto& [key, value] : v.items()) {
    // The type test is part of each branch, so a known key with the wrong type, or a length of 0
    // or less, falls through to the last branch and is refused there.
    if (key == "name" && value.is_string()) s.name = value.get<std::string>();
    else if (key == "length" && value.is_number() && value.get<double>() > 0) {
      if (auto e = read_float_number(value, s.length)) return "state length: " + *e;
    }
    else if (key == "loop" && value.is_boolean()) s.loop = value.get<bool>();
    else if (key == "when" && value.is_object()) {
      for (auto& [p, b] : value.items()) {
        if (!b.is_boolean()) return "state condition \"" + p + "\" must be true or false";
        s.when[p] = b.get<bool>();
      }
    } else if (key == "events" && value.is_array()) {
      for (auto& e : value) {
        if (!e.is_object() || !e.contains("time") || !e["time"].is_number() || !e.contains("message") ||
            !e["message"].is_string())
          return "an event needs a number \"time\" and a text \"message\"";
        float time = 0;
        if (auto bad = read_float_number(e["time"], time)) return "event time: " + *bad;
        s.events.push_back({time, e["message"].get<std::string>()});
      }
    } else if (key == "parts" && value.is_array()) {
      for (auto& m : value) {
        if (auto e = read_part_motion(m, s.parts)) return *e;
      }
    } else {
      return "state entry \"" + key + "\" is unknown or has the wrong type";
    }
  }
  if (s.name.empty()) return std::string("a state needs a name");
  // Waits until the whole object is read, because events may be met before the length that bounds
  // them. With a length of 2, an event at 2 is accepted, while 0 and 2.5 are refused.
  for (auto& e : s.events)
    if (e.time <= 0 || e.time > s.length)
      return "event \"" + e.message + "\" must lie after 0 and within the state's length";
  out = std::move(s);
  return {};
}

// Writes the same keys and shapes that read_state accepts. A new entry needs both sides, as the
// reader refuses keys it does not know.
Json write_state(const AnimState& s) {
  Json events = Json::array();
  for (auto& e : s.events) events.push_back({{"time", e.time}, {"message", e.message}});
  Json when = Json::object();
  for (const auto& [p, b] : s.when) when[p] = b;
  Json out = {{"name", s.name}, {"length", s.length}, {"loop", s.loop}, {"when", when}, {"events", events}};
  if (!s.parts.empty()) {
    Json parts = Json::array();
    // The braces follow nlohmann's rule for lists: pairs that begin with a string become an
    // object, while the three plain numbers become an array.
    for (auto& m : s.parts) parts.push_back({{"part", m.part}, {kind_name(m.kind), {m.amount.x, m.amount.y, m.amount.z}}});
    out["parts"] = parts;
  }
  return out;
}

}  // namespace

const ValueCodec& FieldCodec<AnimState>::ops() {
  // Built on the first call and shared by later ones, so the returned reference stays valid until
  // the program ends.
  static const ValueCodec c = [] {
    ValueCodec s;
    // The pointer comes untyped, so the cast holds only if the caller passes an AnimState; the
    // same goes for `write`.
    s.read = [](const ValueCodec&, void* value, const JsonValue& v, const RefResolver&) {
      return read_state(*static_cast<AnimState*>(value), as_json(v));
    };
    s.write = [](const ValueCodec&, const void* value, JsonValue& out) {
      as_json(out) = write_state(*static_cast<const AnimState*>(value));
    };
    return s;
  }();
  return c;
}

}  // namespace ob
