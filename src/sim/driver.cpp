#include "sim/driver.hpp"

#include "platform/store.hpp"
#include "platform/ui.hpp"

#include <cmath>
#include <iostream>

namespace ob {

namespace {
constexpr int64_t kMaxFrames = 60LL * 60 * 60 * 24;  // a game day per command
}

std::vector<std::function<void(Driver&)>>& driver_extensions() {
  static std::vector<std::function<void(Driver&)>> list;
  return list;
}

Driver::Driver(Engine& engine) : engine_(engine) {
  for (auto& ext : driver_extensions()) ext(*this);
}

Json Driver::ok(Json extra) {
  Json j = Json::object();
  j["ok"] = true;
  if (extra.is_object())
    for (auto& [k, v] : extra.items()) j[k] = v;
  return j;
}

Json Driver::fail(const std::string& error) { return Json{{"ok", false}, {"error", error}}; }

void Driver::step(int64_t frames) {
  for (int64_t i = 0; i < frames; ++i) engine_.frame(1.0f / 60.0f);
}

GameObject* Driver::resolve_object(const Json& c, std::string* error) {
  World* w = engine_.world();
  if (!w) {
    *error = "no scene is loaded";
    return nullptr;
  }
  if (!c.contains("object") || !c["object"].is_string()) {
    *error = "\"object\" must be a text (an id or a unique name)";
    return nullptr;
  }
  std::string key = c["object"].get<std::string>();
  if (!key.empty() && key[0] == '#') key = key.substr(1);
  if (GameObject* o = w->find_id(key)) return o;
  GameObject* found = nullptr;
  int count = 0;
  for (auto& o : w->objects())
    if (!o->destroyed() && o->name == key) {
      found = o.get();
      ++count;
    }
  if (count == 1) return found;
  *error = count == 0 ? "no object \"" + key + "\"" : "the name \"" + key + "\" is not unique; use an id";
  return nullptr;
}

Component* Driver::resolve_component(const Json& c, std::string* error) {
  GameObject* o = resolve_object(c, error);
  if (!o) return nullptr;
  if (!c.contains("component") || !c["component"].is_string()) {
    *error = "\"component\" must be a type name";
    return nullptr;
  }
  const std::string type = c["component"].get<std::string>();
  Component* comp = o->get(type);
  if (!comp) *error = "\"" + o->id + "\" has no " + type;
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

Json all_fields(const Component& c) {
  Json f = Json::object();
  for (auto& field : c.type().fields) f[field.name] = field.write(c);
  f["enabled"] = c.enabled();
  return f;
}

struct DriverResolver final : RefResolver {
  World* world;
  GameObject* object(std::string_view id) const override { return world ? world->find_id(id) : nullptr; }
};

}  // namespace

Json Driver::handle(const Json& c) {
  if (!c.is_object()) return fail("a command is a JSON object");
  if (!c.contains("op") || !c["op"].is_string()) return fail("a command needs a text \"op\"");
  const std::string op = c["op"].get<std::string>();
  std::string error;
  World* w = engine_.world();

  if (op == "load") {
    if (!c.contains("scene") || !c["scene"].is_string()) return fail("\"scene\" must be a scene name");
    if (!engine_.load_scene(c["scene"].get<std::string>(), &error)) return fail(error);
    return ok({{"scene", engine_.active_scene()}});
  }
  if (op == "scene") return ok({{"scene", engine_.active_scene()}, {"load_error", engine_.last_load_error()}});
  if (op == "step" || op == "advance") {
    int64_t frames = 0;
    if (op == "step") {
      if (!c.contains("frames") || !c["frames"].is_number_integer()) return fail("\"frames\" must be an integer");
      frames = c["frames"].get<int64_t>();
    } else {
      if (!c.contains("seconds") || !c["seconds"].is_number()) return fail("\"seconds\" must be a number");
      const double s = c["seconds"].get<double>();
      if (!std::isfinite(s) || s < 0 || s * 60 > static_cast<double>(kMaxFrames))
        return fail("\"seconds\" must be between 0 and a game day");
      frames = static_cast<int64_t>(std::llround(s * 60.0));
    }
    if (frames < 0 || frames > kMaxFrames) return fail("\"frames\" must be between 0 and " + std::to_string(kMaxFrames));
    if (!w) return fail("no scene is loaded");
    step(frames);
    return ok({{"frames", frames}, {"scene", engine_.active_scene()}, {"time", engine_.world()->time().time}});
  }
  if (op == "get") {
    GameObject* o = resolve_object(c, &error);
    if (!o) return fail(error);
    if (!c.contains("component")) return ok({{"value", object_json(*o)}});
    Component* comp = resolve_component(c, &error);
    if (!comp) return fail(error);
    if (!c.contains("field")) return ok({{"value", all_fields(*comp)}});
    if (!c["field"].is_string()) return fail("\"field\" must be a text");
    const std::string name = c["field"].get<std::string>();
    if (name == "enabled") return ok({{"value", comp->enabled()}});
    const FieldInfo* f = comp->type().field(name);
    if (!f) return fail(comp->type().name + " has no field \"" + name + "\"");
    return ok({{"value", f->write(*comp)}});
  }
  if (op == "set") {
    Component* comp = resolve_component(c, &error);
    if (!comp) return fail(error);
    if (!c.contains("field") || !c["field"].is_string()) return fail("\"field\" must be a text");
    if (!c.contains("value")) return fail("\"value\" is missing");
    const std::string name = c["field"].get<std::string>();
    if (name == "enabled") {
      if (!c["value"].is_boolean()) return fail("\"enabled\" takes true or false");
      comp->set_enabled(c["value"].get<bool>());
      return ok();
    }
    const FieldInfo* f = comp->type().field(name);
    if (!f) return fail(comp->type().name + " has no field \"" + name + "\"");
    DriverResolver r;
    r.world = w;
    if (auto e = f->read(*comp, c["value"], r)) return fail(name + ": " + *e);
    w->touch_structure();  // a written field may change what cached lookups find
    return ok();
  }
  if (op == "set_active") {
    GameObject* o = resolve_object(c, &error);
    if (!o) return fail(error);
    if (!c.contains("active") || !c["active"].is_boolean()) return fail("\"active\" must be true or false");
    o->set_active(c["active"].get<bool>());
    return ok({{"active", o->active_in_hierarchy()}});
  }
  if (op == "call") {
    Component* comp = resolve_component(c, &error);
    if (!comp) return fail(error);
    if (!c.contains("operation") || !c["operation"].is_string()) return fail("\"operation\" must be a text");
    const OpInfo* oi = comp->type().op(c["operation"].get<std::string>());
    if (!oi) return fail(comp->type().name + " has no operation \"" + c["operation"].get<std::string>() + "\"");
    const Json* arg = c.contains("arg") ? &c["arg"] : nullptr;
    if (oi->arity == 0 && arg) return fail(oi->name + " takes no argument");
    if (auto e = oi->call(*comp, arg)) return fail(oi->name + ": " + *e);
    return ok();
  }
  if (op == "message") {
    GameObject* o = resolve_object(c, &error);
    if (!o) return fail(error);
    if (!c.contains("name") || !c["name"].is_string()) return fail("\"name\" must be a text");
    return ok({{"ran", o->send_message(c["name"].get<std::string>())}});
  }
  if (op == "press") {
    GameObject* o = resolve_object(c, &error);
    if (!o) return fail(error);
    Button* b = o->get<Button>();
    if (!b) return fail("\"" + o->id + "\" is not a button");
    if (!o->active_in_hierarchy()) return fail("button \"" + o->id + "\" is not shown");
    return ok({{"pressed", b->press()}});
  }
  if (op == "find" || op == "list") {
    if (!w) return fail("no scene is loaded");
    const bool by_name = c.contains("name"), by_tag = c.contains("tag");
    if ((by_name && !c["name"].is_string()) || (by_tag && !c["tag"].is_string()))
      return fail("\"name\" and \"tag\" must be texts");
    Json list = Json::array();
    for (auto& o : w->objects()) {
      if (o->destroyed()) continue;
      if (by_name && o->name != c["name"].get_ref<const std::string&>()) continue;
      if (by_tag && o->tag != c["tag"].get_ref<const std::string&>()) continue;
      list.push_back({{"id", o->id}, {"name", o->name}, {"tag", o->tag}, {"active", o->active_in_hierarchy()}});
    }
    return ok({{"objects", list}});
  }
  if (op == "store_get") {
    if (!c.contains("key") || !c["key"].is_string()) return fail("\"key\" must be a text");
    const std::string kind = c.value("kind", std::string("int"));
    const std::string key = c["key"].get<std::string>();
    if (kind == "int") return ok({{"value", engine_.store().get_int(key)}});
    if (kind == "text") return ok({{"value", engine_.store().get_text(key)}});
    return fail("\"kind\" must be \"int\" or \"text\"");
  }
  if (op == "store_set") {
    if (!c.contains("key") || !c["key"].is_string()) return fail("\"key\" must be a text");
    if (!c.contains("value")) return fail("\"value\" is missing");
    const std::string key = c["key"].get<std::string>();
    const Json& v = c["value"];
    bool written;
    if (v.is_number_integer()) {
      const auto wide = v.get<int64_t>();
      if (wide < INT32_MIN || wide > INT32_MAX) return fail("\"value\" is outside the 32-bit range");
      written = engine_.store().set_int(key, static_cast<int32_t>(wide));
    } else if (v.is_string()) {
      written = engine_.store().set_text(key, v.get<std::string>());
    } else {
      return fail("\"value\" must be an integer or a text");
    }
    return written ? ok() : fail("the store could not write \"" + key + "\"");
  }
  if (op == "store_reset") return engine_.store().delete_all() ? ok() : fail("the store could not be emptied");
  if (op == "store_dump") {
    Json list = Json::array();
    for (auto& e : engine_.store().entries())
      list.push_back({{"key", e.key}, {"kind", e.is_text ? "text" : "int"},
                      {"value", e.is_text ? Json(e.text_value) : Json(e.int_value)}});
    return ok({{"entries", list}});
  }
  if (auto it = extra_.find(op); it != extra_.end()) return it->second(*this, c);
  return fail("unknown op \"" + op + "\"");
}

std::string Driver::handle_line(const std::string& line) {
  Json answer;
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
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

int Driver::run(std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.find_first_not_of(" \t\r") == std::string::npos) continue;
    out << handle_line(line) << '\n' << std::flush;
  }
  return 0;
}

}  // namespace ob
