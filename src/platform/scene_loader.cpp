#include "platform/scene_loader.hpp"

#include "platform/model.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace ob {

namespace {

constexpr size_t kMaxSceneBytes = 64u << 20;
constexpr size_t kMaxObjects = 200000;

struct Resolver final : RefResolver {
  std::unordered_map<std::string, GameObject*> by_id;
  GameObject* object(std::string_view id) const override {
    auto it = by_id.find(std::string(id));
    return it == by_id.end() ? nullptr : it->second;
  }
};

std::string where(const std::string& source, const std::string& id) {
  return source + ": object \"" + id + "\"";
}

FieldError read_vec3(const Json& v, glm::vec3& out) {
  static const struct : RefResolver {
    GameObject* object(std::string_view) const override { return nullptr; }
  } none;
  return read_value(out, v, none);
}

FieldError read_color(const Json& v, glm::vec4& out) {
  if (v.is_array() && v.size() == 3) {
    glm::vec3 c;
    if (auto e = read_vec3(v, c)) return e;
    out = glm::vec4(c, 1);
    return std::nullopt;
  }
  static const struct : RefResolver {
    GameObject* object(std::string_view) const override { return nullptr; }
  } none;
  return read_value(out, v, none);
}

FieldError read_collider(const Json& v, ColliderDesc& c) {
  if (!v.is_object()) return std::string("collider must be an object");
  for (auto& [k, x] : v.items()) {
    if (k == "shape") {
      if (x == "box") c.shape = ColliderDesc::Shape::Box;
      else if (x == "sphere") c.shape = ColliderDesc::Shape::Sphere;
      else return std::string("collider shape must be \"box\" or \"sphere\"");
    } else if (k == "size") {
      if (auto e = read_vec3(x, c.size)) return "collider size: " + *e;
    } else if (k == "radius") {
      float radius = 0;
      if (!x.is_number() || x.get<double>() < 0 || read_float_number(x, radius))
        return std::string("collider radius must be a number >= 0 that a float holds");
      c.size = glm::vec3(radius);
    } else if (k == "center") {
      if (auto e = read_vec3(x, c.center)) return "collider center: " + *e;
    } else if (k == "trigger") {
      if (!x.is_boolean()) return std::string("collider trigger must be true or false");
      c.trigger = x.get<bool>();
    } else {
      return "unknown collider entry \"" + k + "\"";
    }
  }
  return std::nullopt;
}

FieldError read_visual(const Json& v, VisualDesc& vis, const World& w) {
  if (!v.is_object()) return std::string("visual must be an object");
  for (auto& [k, x] : v.items()) {
    if (k == "shape") {
      static const std::unordered_set<std::string> shapes{"box", "sphere", "cylinder", "capsule", "plane"};
      if (!x.is_string() || !shapes.count(x.get<std::string>()))
        return std::string("visual shape must be box, sphere, cylinder, capsule or plane");
      vis.shape = x.get<std::string>();
    } else if (k == "size") {
      if (auto e = read_vec3(x, vis.size)) return "visual size: " + *e;
      vis.sized = true;
    } else if (k == "material") {
      if (!x.is_string()) return std::string("visual material must be a text");
      vis.material = x.get<std::string>();
      if (!w.materials.count(vis.material)) return "visual material \"" + vis.material + "\" is not in materials";
    } else if (k == "color") {
      if (auto e = read_color(x, vis.color)) return "visual color: " + *e;
    } else if (k == "model") {
      if (!x.is_string()) return std::string("visual model must be a text");
      vis.model = x.get<std::string>();
      std::string error;
      vis.model_data = ModelLibrary::shared().get(vis.model, &error);
      if (!vis.model_data) return "model \"" + vis.model + "\": " + error;
    } else {
      return "unknown visual entry \"" + k + "\"";
    }
  }
  return std::nullopt;
}

// How the scene's world looks around its objects: sky and ground.
FieldError read_environment(const Json& v, Environment& env) {
  if (!v.is_object()) return std::string("must be an object");
  for (auto& [k, x] : v.items()) {
    if (k == "sky") {
      static const std::unordered_set<std::string> skies{"none", "space"};
      if (!x.is_string() || !skies.count(x.get<std::string>())) return std::string("sky must be none or space");
      env.sky = x.get<std::string>();
    } else if (k == "terrain") {
      static const std::unordered_set<std::string> kinds{"none", "rust", "ice"};
      if (!x.is_string() || !kinds.count(x.get<std::string>())) return std::string("terrain must be none, rust or ice");
      env.terrain = x.get<std::string>();
    } else if (k == "planet" || k == "nebula") {
      glm::vec4 c;
      if (auto e = read_color(x, c)) return k + ": " + *e;
      (k == "planet" ? env.planet : env.nebula) = c;
    } else if (k == "seed") {
      if (!x.is_number_unsigned()) return std::string("seed must be a whole number");
      env.seed = x.get<uint32_t>();
    } else {
      return "unknown entry \"" + k + "\"";
    }
  }
  return std::nullopt;
}

FieldError read_nav(const Json& v, NavDesc& n) {
  if (!v.is_object()) return std::string("nav must be an object");
  for (auto& [k, x] : v.items()) {
    if (!x.is_boolean()) return "nav entry \"" + k + "\" must be true or false";
    if (k == "walkable") n.walkable = x.get<bool>();
    else if (k == "obstacle") n.obstacle = x.get<bool>();
    else return "unknown nav entry \"" + k + "\"";
  }
  return std::nullopt;
}

}  // namespace

bool valid_scene_name(const std::string& name) {
  if (name.empty() || name.size() > 128 || name == "." || name == "..") return false;
  for (unsigned char ch : name)
    if (ch == '/' || ch == '\\' || ch < 0x20 || ch == 0x7f) return false;
  return name.find("..") == std::string::npos;
}

std::vector<std::string> scene_names(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().extension() == ".json") out.push_back(e.path().stem().string());
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Edits between two names, letter case aside (a case slip is the commonest miss).
size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string closest_name(const std::vector<std::string>& names, const std::string& wanted) {
  std::string best;
  size_t best_distance = 3;
  for (const std::string& n : names) {
    const size_t d = edit_distance(n, wanted);
    if (d < best_distance && 2 * d < std::max(n.size(), wanted.size())) {
      best = n;
      best_distance = d;
    }
  }
  return best;
}

std::string missing_scene_message(const std::filesystem::path& dir, const std::string& name) {
  std::error_code ec;
  if (valid_scene_name(name) && std::filesystem::is_regular_file(dir / (name + ".json"), ec)) return {};
  const std::vector<std::string> names = scene_names(dir);
  std::string text = "there is no scene \"" + name + "\"";
  if (names.empty()) return text + " (" + dir.string() + " holds no scene files)";
  text += "; the scenes are";
  for (size_t i = 0; i < names.size(); ++i) text += (i ? ", \"" : " \"") + names[i] + "\"";
  if (const std::string near = closest_name(names, name); !near.empty()) text += "; did you mean \"" + near + "\"?";
  return text;
}

SceneLoadResult load_scene_text(Engine* engine, const std::string& text, const std::string& source,
                                const std::string& scene_name, uint64_t seed) {
  SceneLoadResult result;
  auto fail = [&](std::string msg) {
    result.world.reset();
    result.error = std::move(msg);
    return std::move(result);
  };
  if (text.size() > kMaxSceneBytes) return fail(source + ": file is larger than 64 MiB");
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    // Parse again with exceptions only to learn where the text went wrong.
    try {
      const Json again = Json::parse(text);  // throws: the first parse failed
      (void)again;
    } catch (const Json::exception& e) {  // also out_of_range: a number too large for a double
      return fail(source + ": not valid JSON: " + e.what());
    }
    return fail(source + ": not valid JSON");
  }
  if (!doc.is_object()) return fail(source + ": a scene file is a JSON object");
  for (auto& [k, v] : doc.items())
    if (k != "scene" && k != "materials" && k != "objects" && k != "comment" && k != "environment")
      return fail(source + ": unknown top-level entry \"" + k + "\"");
  if (!doc.contains("objects") || !doc["objects"].is_array()) return fail(source + ": \"objects\" must be an array");
  const Json& objects = doc["objects"];
  if (objects.size() > kMaxObjects) return fail(source + ": too many objects");

  auto world = std::make_unique<World>(engine, scene_name, seed);
  if (doc.contains("materials")) {
    if (!doc["materials"].is_object()) return fail(source + ": \"materials\" must be an object");
    for (auto& [name, c] : doc["materials"].items()) {
      glm::vec4 color;
      if (auto e = read_color(c, color)) return fail(source + ": material \"" + name + "\": " + *e);
      world->materials[name] = color;
    }
  }

  if (doc.contains("environment"))
    if (auto e = read_environment(doc["environment"], world->environment)) return fail(source + ": environment: " + *e);

  // Pass 1: objects, identity, transform, parts, components (empty).
  Resolver resolver;
  struct Pending {
    GameObject* object;
    const Json* json;
  };
  std::vector<Pending> pending;
  pending.reserve(objects.size());
  static const std::unordered_set<std::string> known{"id", "name", "tag", "active", "template", "parent",
                                                     "position", "rotation", "scale", "collider", "colliders", "visual",
                                                     "nav", "components", "comment"};
  for (size_t i = 0; i < objects.size(); ++i) {
    const Json& o = objects[i];
    const std::string index = "objects[" + std::to_string(i) + "]";
    if (!o.is_object()) return fail(source + ": " + index + " is not an object");
    if (!o.contains("id") || !o["id"].is_string() || o["id"].get<std::string>().empty())
      return fail(source + ": " + index + " needs a non-empty text \"id\"");
    const std::string id = o["id"].get<std::string>();
    if (id.find('/') != std::string::npos || id.find('#') != std::string::npos || id.find('.') != std::string::npos)
      return fail(where(source, id) + ": an id may not contain '/', '#' or '.'");
    if (resolver.by_id.count(id)) return fail(where(source, id) + ": duplicate id");
    for (auto& [k, v] : o.items())
      if (!known.count(k)) return fail(where(source, id) + ": unknown entry \"" + k + "\"");
    auto text_entry = [&](const char* key, std::string& out) -> FieldError {
      if (!o.contains(key)) return std::nullopt;
      if (!o[key].is_string()) return std::string("\"") + key + "\" must be a text";
      out = o[key].get<std::string>();
      return std::nullopt;
    };
    auto bool_entry = [&](const char* key, bool& out) -> FieldError {
      if (!o.contains(key)) return std::nullopt;
      if (!o[key].is_boolean()) return std::string("\"") + key + "\" must be true or false";
      out = o[key].get<bool>();
      return std::nullopt;
    };
    std::string name = id, tag = "Untagged";
    bool active = true, is_template = false;
    if (auto e = text_entry("name", name)) return fail(where(source, id) + ": " + *e);
    if (auto e = text_entry("tag", tag)) return fail(where(source, id) + ": " + *e);
    if (auto e = bool_entry("active", active)) return fail(where(source, id) + ": " + *e);
    if (auto e = bool_entry("template", is_template)) return fail(where(source, id) + ": " + *e);
    GameObject* obj = world->create(id, name, nullptr, active);
    obj->tag = tag;
    if (is_template) world->mark_template(obj);
    if (o.contains("position"))
      if (auto e = read_vec3(o["position"], obj->transform.position))
        return fail(where(source, id) + ": position: " + *e);
    if (o.contains("rotation")) {
      glm::vec3 euler;
      if (auto e = read_vec3(o["rotation"], euler)) return fail(where(source, id) + ": rotation: " + *e);
      obj->transform.rotation = euler_degrees(euler);
    }
    if (o.contains("scale"))
      if (auto e = read_vec3(o["scale"], obj->transform.scale)) return fail(where(source, id) + ": scale: " + *e);
    if (o.contains("collider")) {
      ColliderDesc c;
      if (auto e = read_collider(o["collider"], c)) return fail(where(source, id) + ": " + *e);
      obj->colliders.push_back(c);
    }
    if (o.contains("colliders")) {
      if (!o["colliders"].is_array() || o["colliders"].size() > 16)
        return fail(where(source, id) + ": \"colliders\" must be an array of at most 16 colliders");
      for (auto& cj : o["colliders"]) {
        ColliderDesc c;
        if (auto e = read_collider(cj, c)) return fail(where(source, id) + ": " + *e);
        obj->colliders.push_back(c);
      }
    }
    if (o.contains("visual")) {
      VisualDesc v;
      if (auto e = read_visual(o["visual"], v, *world)) return fail(where(source, id) + ": " + *e);
      obj->visual = v;
    }
    if (o.contains("nav"))
      if (auto e = read_nav(o["nav"], obj->nav)) return fail(where(source, id) + ": " + *e);
    if (o.contains("components")) {
      const Json& comps = o["components"];
      if (!comps.is_array()) return fail(where(source, id) + ": \"components\" must be an array");
      for (size_t c = 0; c < comps.size(); ++c) {
        const Json& cj = comps[c];
        if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
          return fail(where(source, id) + ": components[" + std::to_string(c) + "] needs a text \"type\"");
        const std::string type = cj["type"].get<std::string>();
        const TypeInfo* t = TypeRegistry::instance().find(type);
        if (!t) return fail(where(source, id) + ": unknown component type \"" + type + "\"");
        for (auto& [k, v] : cj.items())
          if (k != "type" && k != "fields" && k != "enabled")
            return fail(where(source, id) + ": component " + type + ": unknown entry \"" + k + "\"");
        if (cj.contains("enabled") && !cj["enabled"].is_boolean())
          return fail(where(source, id) + ": component " + type + ": \"enabled\" must be true or false");
        world->attach(obj, *t, !cj.contains("enabled") || cj["enabled"].get<bool>());
      }
    }
    resolver.by_id[id] = obj;
    pending.push_back({obj, &o});
  }

  // Pass 2: parents (no cycles, bounded nesting), then field values (references resolve now).
  const std::string too_deep = "objects nest more than " + std::to_string(kMaxNesting) +
                               " levels deep (a chain of parents that long is no level design)";
  for (auto& p : pending) {
    const Json& o = *p.json;
    if (!o.contains("parent") || o["parent"].is_null()) continue;
    if (!o["parent"].is_string()) return fail(where(source, p.object->id) + ": \"parent\" must be an id text");
    std::string pid = o["parent"].get<std::string>();
    if (!pid.empty() && pid[0] == '#') pid = pid.substr(1);
    GameObject* parent = resolver.object(pid);
    if (!parent) return fail(where(source, p.object->id) + ": parent \"" + pid + "\" does not resolve");
    int depth = 1;
    for (GameObject* a = parent; a; a = a->parent(), ++depth) {
      if (a == p.object) return fail(where(source, p.object->id) + ": parent \"" + pid + "\" makes a cycle");
      if (depth > kMaxNesting) return fail(where(source, p.object->id) + ": " + too_deep);
    }
    world->attach_child(parent, p.object);
  }
  // Parents listed after their children make chains longer than any one step above saw.
  for (auto& p : pending) {
    int depth = 0;
    for (const GameObject* a = p.object; a; a = a->parent()) {
      if (++depth > kMaxNesting) return fail(where(source, p.object->id) + ": " + too_deep);
    }
  }
  for (auto& p : pending) {
    const Json& o = *p.json;
    if (!o.contains("components")) continue;
    const Json& comps = o["components"];
    size_t ci = 0;
    for (auto& cj : comps) {
      Component* comp = p.object->components()[ci++].get();
      if (!cj.contains("fields")) continue;
      const Json& fields = cj["fields"];
      const std::string type = comp->type().name;
      if (!fields.is_object())
        return fail(where(source, p.object->id) + ": component " + type + ": \"fields\" must be an object");
      for (auto& [fname, value] : fields.items()) {
        const FieldInfo* f = comp->type().field(fname);
        if (!f) return fail(where(source, p.object->id) + ": component " + type + ": unknown field \"" + fname + "\"");
        if (auto e = f->read(*comp, value, resolver))
          return fail(where(source, p.object->id) + ": component " + type + ": field \"" + fname + "\": " + *e);
      }
    }
  }
  result.world = std::move(world);
  return result;
}

SceneLoadResult load_scene_path(Engine* engine, const std::filesystem::path& file, const std::string& scene_name,
                                uint64_t seed) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return {nullptr, file.string() + ": no such scene file"};
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || size > kMaxSceneBytes) return {nullptr, file.string() + ": cannot read (or larger than 64 MiB)"};
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (!in && !in.eof()) return {nullptr, file.string() + ": cannot read"};
  return load_scene_text(engine, ss.str(), file.string(), scene_name, seed);
}

}  // namespace ob
