/*
 * Turns JSON commands into engine calls and JSON answers. `run` reads lines and hands each to
 * `handle_line`, which parses it, calls `handle` and serialises the result. `handle` looks for the
 * op in the shared table first, then among the window operations. The handlers in `driver_op`
 * check the command's keys, find their target through the `resolve_` functions and answer with
 * `ok` or `fail`. They share the engine's state: a scene must be loaded before a command can step
 * frames or look up objects, while the store operations do not ask for one.
 */
#include "sim/driver.hpp"

#include "sim/driver_ops.hpp"

#include "platform/stores.hpp"
#include "platform/ui.hpp"

#include <cmath>
#include <iostream>

namespace ob {

namespace {
// 60 frames x 3600 s x 24 h = 5,184,000 frames. `run_frames` accepts exactly this many and refuses
// one more.
constexpr int64_t kMaxFrames = 60LL * 60 * 60 * 24;  // a game day per command
}

Driver::Driver(Engine& engine) : engine_(engine) {}

// Copies the keys of `extra` to the top level, next to "ok". They are copied last, so an "ok" key
// in `extra` would replace the true set here. Anything but an object is ignored.
Json Driver::ok(Json extra) {
  Json j = Json::object();
  j["ok"] = true;
  if (extra.is_object())
    for (auto& [k, v] : extra.items()) j[k] = v;
  return j;
}

Json Driver::fail(const std::string& error) { return Json{{"ok", false}, {"error", error}}; }

// Every frame gets the same 1/60 s, however long it really takes to run. Zero or a negative count
// runs nothing. The upper limit sits in `run_frames`, so in-process callers have to bound their
// own count.
void Driver::step(int64_t frames) {
  for (int64_t i = 0; i < frames; ++i) engine_.frame(1.0f / 60.0f);
}

// Writes `error` only when it returns null. The type check has to precede `get_ref`, which throws
// on a JSON value of another type.
GameObject* Driver::resolve_object(const Json& c, std::string* error) {
  if (!engine_.world()) {
    *error = "no scene is loaded";
    return nullptr;
  }
  if (!c.contains("object") || !c["object"].is_string()) {
    *error = "\"object\" must be a text (an id or a unique name)";
    return nullptr;
  }
  return find_object(c["object"].get_ref<const std::string&>(), error);
}

// An id wins over an equal name. Only when no id matches are the live objects searched by name,
// and exactly one match is accepted: two objects named "Rock" bring the count to 2, and the caller
// is told to use an id.
GameObject* Driver::find_object(std::string_view key, std::string* error) {
  World* w = engine_.world();
  if (!w) {
    *error = "no scene is loaded";
    return nullptr;
  }
  // The "#" is optional, so "#door" and "door" find the same object. The name search below sees
  // the shortened key too.
  if (!key.empty() && key[0] == '#') key.remove_prefix(1);
  if (GameObject* o = w->find_id(key)) return o;
  GameObject* found = nullptr;
  int count = 0;
  for (auto& o : w->objects())
    if (!o->destroyed() && o->name == key) {
      found = o;
      ++count;
    }
  if (count == 1) return found;
  *error = count == 0 ? "no object \"" + std::string(key) + "\""
                      : "the name \"" + std::string(key) + "\" is not unique; use an id";
  return nullptr;
}

// Resolves the object first, so a command with both a bad object and a bad component reports the
// object.
Component* Driver::resolve_component(const Json& c, std::string* error) {
  GameObject* o = resolve_object(c, error);
  if (!o) return nullptr;
  if (!c.contains("component") || !c["component"].is_string()) {
    *error = "\"component\" must be a type name";
    return nullptr;
  }
  const std::string& type = c["component"].get_ref<const std::string&>();
  Component* comp = o->get(type);
  if (!comp) *error = "\"" + o->id + "\" has no " + type;
  return comp;
}

Component* Driver::find_component(std::string_view key, std::string_view type, std::string* error) {
  GameObject* o = find_object(key, error);
  if (!o) return nullptr;
  Component* comp = o->get(type);
  if (!comp) *error = "\"" + o->id + "\" has no " + std::string(type);
  return comp;
}

namespace {

Json object_json(const GameObject& o) {
  const glm::vec3 p = o.world_position();
  Json comps = Json::array();
  for (auto& c : o.components())
    if (!c->removed()) comps.push_back(c->type().name);
  return {{"id", o.id},
          {"name", o.name},
          {"tag", o.tag},
          {"active", o.active_in_hierarchy()},
          {"active_self", o.active_self()},
          {"position", {p.x, p.y, p.z}},
          {"components", comps}};
}

// "enabled" is not read from the field table but added by hand. `get` and `set` likewise handle
// that name before they search the table.
Json all_fields(const Component& c) {
  Json f = Json::object();
  for (auto& field : c.type().fields) f[field.name] = write_field(field, c);
  f["enabled"] = c.enabled();
  return f;
}

// Lets `read_field` turn ids in a JSON value into objects of the current world. It looks up ids
// only, without the name search of `find_object`. `world` has no initial value, so assign it
// before use.
struct DriverResolver final : RefResolver {
  World* world;
  GameObject* object(std::string_view id) const override { return world ? world->find_id(id) : nullptr; }
};

}  // namespace

namespace driver_op {

Json load(Driver& d, const Json& c) {
  if (!c.contains("scene") || !c["scene"].is_string()) return Driver::fail("\"scene\" must be a scene name");
  std::string error;
  if (!d.engine().load_scene(c["scene"].get<std::string>(), &error)) return Driver::fail(error);
  return Driver::ok({{"scene", d.engine().active_scene()}});
}

Json scene(Driver& d, const Json&) {
  return Driver::ok({{"scene", d.engine().active_scene()}, {"load_error", d.engine().last_load_error()}});
}

namespace {
// Shared end of `step` and `advance`. The scene name and time are read after the frames have run,
// so they describe where the game ended up, not where it was when the command arrived.
Json run_frames(Driver& d, int64_t frames) {
  if (frames < 0 || frames > kMaxFrames)
    return Driver::fail("\"frames\" must be between 0 and " + std::to_string(kMaxFrames));
  if (!d.engine().world()) return Driver::fail("no scene is loaded");
  d.step(frames);
  return Driver::ok({{"frames", frames}, {"scene", d.engine().active_scene()}, {"time", d.engine().world()->time().time}});
}
}  // namespace

Json step(Driver& d, const Json& c) {
  if (!c.contains("frames") || !c["frames"].is_number_integer()) return Driver::fail("\"frames\" must be an integer");
  return run_frames(d, c["frames"].get<int64_t>());
}

Json advance(Driver& d, const Json& c) {
  if (!c.contains("seconds") || !c["seconds"].is_number()) return Driver::fail("\"seconds\" must be a number");
  const double s = c["seconds"].get<double>();
  // The range is checked on the double, before the conversion to an integer, because a huge value
  // would not fit. NaN needs the `isfinite` test, since both comparisons are false for it.
  if (!std::isfinite(s) || s < 0 || s * 60 > static_cast<double>(kMaxFrames))
    return Driver::fail("\"seconds\" must be between 0 and a game day");
  // Rounds to the nearest whole frame: 0.5 s gives 30 frames, 0.01 s is 0.6 and gives 1, and 0.008
  // s is 0.48 and gives none.
  return run_frames(d, static_cast<int64_t>(std::llround(s * 60.0)));
}

// The keys present decide the depth of the answer: only "object" gives a summary of the object,
// adding "component" gives all its fields, and adding "field" gives that single value.
Json get(Driver& d, const Json& c) {
  std::string error;
  GameObject* o = d.resolve_object(c, &error);
  if (!o) return Driver::fail(error);
  // Tested here because `resolve_component` treats a missing "component" as an error, whereas for
  // this operation it is a valid request.
  if (!c.contains("component")) return Driver::ok({{"value", object_json(*o)}});
  Component* comp = d.resolve_component(c, &error);
  if (!comp) return Driver::fail(error);
  if (!c.contains("field")) return Driver::ok({{"value", all_fields(*comp)}});
  if (!c["field"].is_string()) return Driver::fail("\"field\" must be a text");
  const std::string name = c["field"].get<std::string>();
  if (name == "enabled") return Driver::ok({{"value", comp->enabled()}});
  const FieldInfo* f = comp->type().field(name);
  if (!f) return Driver::fail(comp->type().name + " has no field \"" + name + "\"");
  return Driver::ok({{"value", write_field(*f, *comp)}});
}

Json set(Driver& d, const Json& c) {
  std::string error;
  Component* comp = d.resolve_component(c, &error);
  if (!comp) return Driver::fail(error);
  if (!c.contains("field") || !c["field"].is_string()) return Driver::fail("\"field\" must be a text");
  if (!c.contains("value")) return Driver::fail("\"value\" is missing");
  const std::string name = c["field"].get<std::string>();
  if (name == "enabled") {
    if (!c["value"].is_boolean()) return Driver::fail("\"enabled\" takes true or false");
    comp->set_enabled(c["value"].get<bool>());
    return Driver::ok();
  }
  const FieldInfo* f = comp->type().field(name);
  if (!f) return Driver::fail(comp->type().name + " has no field \"" + name + "\"");
  // Not null here: `resolve_component` has already failed if no scene is loaded.
  World* w = d.engine().world();
  DriverResolver r;
  r.world = w;
  if (auto e = read_field(*f, *comp, c["value"], r)) return Driver::fail(name + ": " + *e);
  w->touch_structure();  // a written field may change what cached lookups find
  return Driver::ok();
}

Json set_active(Driver& d, const Json& c) {
  std::string error;
  GameObject* o = d.resolve_object(c, &error);
  if (!o) return Driver::fail(error);
  if (!c.contains("active") || !c["active"].is_boolean()) return Driver::fail("\"active\" must be true or false");
  o->set_active(c["active"].get<bool>());
  return Driver::ok({{"active", o->active_in_hierarchy()}});
}

Json call(Driver& d, const Json& c) {
  std::string error;
  Component* comp = d.resolve_component(c, &error);
  if (!comp) return Driver::fail(error);
  if (!c.contains("operation") || !c["operation"].is_string()) return Driver::fail("\"operation\" must be a text");
  const OpInfo* oi = comp->type().op(c["operation"].get<std::string>());
  if (!oi)
    return Driver::fail(comp->type().name + " has no operation \"" + c["operation"].get<std::string>() + "\"");
  // A null pointer means that no argument was given. An explicit "arg": null still counts as one,
  // so an operation without parameters refuses it.
  const Json* arg = c.contains("arg") ? &c["arg"] : nullptr;
  if (oi->arity == 0 && arg) return Driver::fail(oi->name + " takes no argument");
  if (auto e = call_op(*oi, *comp, arg)) return Driver::fail(oi->name + ": " + *e);
  return Driver::ok();
}

Json message(Driver& d, const Json& c) {
  std::string error;
  GameObject* o = d.resolve_object(c, &error);
  if (!o) return Driver::fail(error);
  if (!c.contains("name") || !c["name"].is_string()) return Driver::fail("\"name\" must be a text");
  return Driver::ok({{"ran", o->send_message(c["name"].get<std::string>())}});
}

Json press(Driver& d, const Json& c) {
  std::string error;
  GameObject* o = d.resolve_object(c, &error);
  if (!o) return Driver::fail(error);
  Button* b = o->get<Button>();
  if (!b) return Driver::fail("\"" + o->id + "\" is not a button");
  // `press` is called only on a button that is active together with its parents, so a command
  // cannot press one on a closed panel.
  if (!o->active_in_hierarchy()) return Driver::fail("button \"" + o->id + "\" is not shown");
  return Driver::ok({{"pressed", b->press()}});
}

// Both filters must match when both are given, and with neither every object that is not destroyed
// is listed, inactive ones included. No match is a success with an empty list.
Json find(Driver& d, const Json& c) {
  World* w = d.engine().world();
  if (!w) return Driver::fail("no scene is loaded");
  const bool by_name = c.contains("name"), by_tag = c.contains("tag");
  if ((by_name && !c["name"].is_string()) || (by_tag && !c["tag"].is_string()))
    return Driver::fail("\"name\" and \"tag\" must be texts");
  Json list = Json::array();
  for (auto& o : w->objects()) {
    if (o->destroyed()) continue;
    if (by_name && o->name != c["name"].get_ref<const std::string&>()) continue;
    if (by_tag && o->tag != c["tag"].get_ref<const std::string&>()) continue;
    list.push_back({{"id", o->id}, {"name", o->name}, {"tag", o->tag}, {"active", o->active_in_hierarchy()}});
  }
  return Driver::ok({{"objects", list}});
}

Json store_get(Driver& d, const Json& c) {
  if (!c.contains("key") || !c["key"].is_string()) return Driver::fail("\"key\" must be a text");
  const std::string kind = c.value("kind", std::string("int"));
  const std::string key = c["key"].get<std::string>();
  if (kind == "int") return Driver::ok({{"value", d.engine().store().get_int(key)}});
  if (kind == "text") return Driver::ok({{"value", d.engine().store().get_text(key)}});
  return Driver::fail("\"kind\" must be \"int\" or \"text\"");
}

// The JSON type of "value" picks the kind stored: an integer goes to `set_int`, a text to
// `set_text`. 1.0 is a floating-point number in JSON terms and is refused, as are true and null.
Json store_set(Driver& d, const Json& c) {
  if (!c.contains("key") || !c["key"].is_string()) return Driver::fail("\"key\" must be a text");
  if (!c.contains("value")) return Driver::fail("\"value\" is missing");
  const std::string key = c["key"].get<std::string>();
  const Json& v = c["value"];
  bool written;
  if (v.is_number_integer()) {
    // A number above the signed 64-bit range arrives unsigned; read as int64 it would wrap.
    const bool too_large = v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX);
    const auto wide = v.get<int64_t>();
    // 2147483647 passes and 2147483648 is refused. Large positive numbers are caught by either
    // upper test, while -3000000000 is caught by the lower bound.
    if (too_large || wide < INT32_MIN || wide > INT32_MAX) return Driver::fail("\"value\" is outside the 32-bit range");
    written = d.engine().store().set_int(key, static_cast<int32_t>(wide));
  } else if (v.is_string()) {
    written = d.engine().store().set_text(key, v.get<std::string>());
  } else {
    return Driver::fail("\"value\" must be an integer or a text");
  }
  return written ? Driver::ok() : Driver::fail("the store could not write \"" + key + "\"");
}

Json store_reset(Driver& d, const Json&) {
  return d.engine().store().delete_all() ? Driver::ok() : Driver::fail("the store could not be emptied");
}

Json store_dump(Driver& d, const Json&) {
  Json list = Json::array();
  for (auto& e : d.engine().store().entries())
    list.push_back({{"key", e.key}, {"kind", e.is_text ? "text" : "int"},
                    {"value", e.is_text ? Json(e.text_value) : Json(e.int_value)}});
  return Driver::ok({{"entries", list}});
}

// Built from the shared table, so a new row there shows up here by itself. Operations added with
// `add_window_operation` are not listed.
Json help(Driver&, const Json&) {
  Json list = Json::array();
  for (const DriverOp& op : driver_ops()) list.push_back({{"op", op.name}, {"help", op.help}});
  return Driver::ok({{"ops", list}});
}

}  // namespace driver_op

Json Driver::handle(const Json& c) {
  if (!c.is_object()) return fail("a command is a JSON object");
  if (!c.contains("op") || !c["op"].is_string()) return fail("a command needs a text \"op\"");
  const std::string& op = c["op"].get_ref<const std::string&>();
  // The table is searched first, so a window operation registered under a name from the table is
  // never reached.
  if (const DriverOp* entry = find_driver_op(op)) return entry->handler(*this, c);
  if (auto it = window_ops_.find(op); it != window_ops_.end()) return it->second(*this, c);
  return fail("unknown op \"" + op + "\"");
}

std::string Driver::handle_line(const std::string& line) {
  Json answer;
  // With exceptions off, malformed input gives a discarded value, which the next test turns into
  // an ordinary failure answer.
  Json command = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (command.is_discarded()) {
    answer = fail("not a JSON line");
  } else {
    try {
      answer = handle(command);
    } catch (const std::exception& e) {
      // The driver answers every line; a fault in one command must not end the session.
      answer = fail(std::string("internal error: ") + e.what());
    }
  }
  // Without an indent the answer stays on one line, as line breaks inside texts are escaped. The
  // replace handler substitutes invalid UTF-8, where the default one would throw outside the try
  // block above.
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

int Driver::run(std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines get no answer, so a caller must not wait for one. "\r" is in the set because
    // `getline` leaves it on lines that end in CRLF.
    if (line.empty() || line.find_first_not_of(" \t\r") == std::string::npos) continue;
    // Flushed after each answer, as a caller on a pipe may wait for it before sending its next
    // command.
    out << handle_line(line) << '\n' << std::flush;
  }
  return 0;
}

}  // namespace ob
