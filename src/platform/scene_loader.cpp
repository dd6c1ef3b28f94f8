/*
 * Turns the JSON text of a scene file into a World that has not begun yet, or into one message
 * saying what is wrong and in which object. load_scene_path checks and reads the file, then hands
 * its text to load_scene_text, which runs the passes of one SceneReader in a fixed order and stops
 * at the first message. The passes share the parsed document, the table from id to object, and a
 * list pairing each object with its JSON entry. The small readers for vectors, colliders, visuals
 * and the like return an empty FieldError on success, and their callers put the place in front of
 * a message. Apart from loading, it lists the scene files of a directory and suggests a near name
 * when one is missing.
 */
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

// 64 MiB, which is 67,108,864 bytes. It is tested on the file's size before reading and again on
// the text before parsing.
constexpr size_t kMaxSceneBytes = 64u << 20;
constexpr size_t kMaxObjects = 200000;

// Maps an id of the scene file to its object, and an unknown id to null, which the callers turn
// into a message. It fills up during the objects pass, so only the passes after that can rely on
// finding every id.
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

// read_value takes a resolver because some field types refer to objects. Three numbers never do,
// so one that finds nothing is enough, and a single static one serves all calls.
FieldError read_vec3(const Json& v, glm::vec3& out) {
  static const struct : RefResolver {
    GameObject* object(std::string_view) const override { return nullptr; }
  } none;
  return read_value(out, v, none);
}

FieldError read_color(const Json& v, glm::vec4& out) {
  // An array of three is a colour without alpha and becomes opaque: [0.2, 0.4, 0.6] gives (0.2,
  // 0.4, 0.6, 1). Anything else goes to read_value as a four-part value, which accepts or refuses
  // it.
  if (v.is_array() && v.size() == 3) {
    glm::vec3 c;
    if (auto e = read_vec3(v, c)) return e;
    out = glm::vec4(c, 1);
    return {};
  }
  static const struct : RefResolver {
    GameObject* object(std::string_view) const override { return nullptr; }
  } none;
  return read_value(out, v, none);
}

// Writes over the values already in c, so an entry the file leaves out keeps its default: a solid
// box of size 1 centred on the object.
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
      // The order of the tests matters: get<double>() throws on a value that is not a number, so
      // is_number() comes first. read_float_number returns something only when it fails, and then
      // the value is refused.
      if (!x.is_number() || x.get<double>() < 0 || read_float_number(x, radius))
        return std::string("collider radius must be a number >= 0 that a float holds");
      // A sphere keeps its radius in size.x, so a radius of 0.5 is stored as the size (0.5, 0.5,
      // 0.5).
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
  return {};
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
      // Records that the file gave a size, which the value alone could not tell when it equals the
      // default.
      vis.sized = true;
    } else if (k == "material") {
      if (!x.is_string()) return std::string("visual material must be a text");
      vis.material = x.get<std::string>();
      // The name must already be in the world's table, which is why materials are read before any
      // object.
      if (!w.materials().count(vis.material)) return "visual material \"" + vis.material + "\" is not in materials";
    } else if (k == "color") {
      if (auto e = read_color(x, vis.color)) return "visual color: " + *e;
    } else if (k == "model") {
      if (!x.is_string()) return std::string("visual model must be a text");
      vis.model = x.get<std::string>();
      std::string error;
      // The model is fetched during the load, so one that cannot be had fails the whole scene
      // here, with the library's own reason in the message.
      vis.model_data = ModelLibrary::shared().get(vis.model, &error);
      if (!vis.model_data) return "model \"" + vis.model + "\": " + error;
    } else {
      return "unknown visual entry \"" + k + "\"";
    }
  }
  return {};
}

// How the scene's world looks around its objects: sky and ground.
FieldError read_environment(const Json& v, Environment& env) {
  // The messages here name only the entry, as the caller adds the source and "environment: " in
  // front.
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
    } else if (glm::vec4* color = k == "planet"           ? &env.planet
                                  : k == "nebula"         ? &env.nebula
                                  : k == "ambient_sky"    ? &env.ambient_sky
                                  : k == "ambient_ground" ? &env.ambient_ground
                                  : k == "sunlight"       ? &env.sunlight
                                  : k == "pad"            ? &env.pad
                                  : k == "slope"          ? &env.slope
                                  : k == "deep"           ? &env.deep
                                  : k == "lake_color"     ? &env.lake_color
                                                          : nullptr) {
      // The condition above picks the colour that the key names: "lake_color" gives the address of
      // env.lake_color. Any other key gives null, and the chain goes on to the entries below. A
      // new colour needs only one more row there.
      if (auto e = read_color(x, *color)) return k + ": " + *e;
    } else if (k == "variation") {
      if (!x.is_number() || x.get<double>() < 0 || x.get<double>() > 1)
        return std::string("variation must be a number from 0 to 1");
      env.variation = x.get<float>();
    } else if (k == "lake") {
      if (!x.is_boolean()) return std::string("lake must be true or false");
      env.lake = x.get<bool>();
    } else if (k == "scatter") {
      if (!x.is_array()) return std::string("scatter must be a list of model names");
      // The file's list replaces what was there instead of adding to it.
      env.scatter.clear();
      for (const auto& m : x) {
        // Only the form of the name is tested here, unlike a visual's model, which is fetched at
        // once.
        if (!m.is_string() || !valid_model_name(m.get<std::string>()))
          return std::string("scatter must be a list of model names");
        env.scatter.push_back(m.get<std::string>());
      }
    } else if (k == "seed") {
      // The parser keeps -1 as a signed number and 3.0 as a floating one, so both are refused and
      // 3 is accepted.
      if (!x.is_number_unsigned()) return std::string("seed must be a whole number");
      env.seed = x.get<uint32_t>();
    } else {
      return "unknown entry \"" + k + "\"";
    }
  }
  return {};
}

FieldError read_nav(const Json& v, NavDesc& n) {
  if (!v.is_object()) return std::string("nav must be an object");
  for (auto& [k, x] : v.items()) {
    // The value is tested before the key, so an unknown entry with a value such as 1 is reported
    // as not being true or false.
    if (!x.is_boolean()) return "nav entry \"" + k + "\" must be true or false";
    if (k == "walkable") n.walkable = x.get<bool>();
    else if (k == "obstacle") n.obstacle = x.get<bool>();
    else return "unknown nav entry \"" + k + "\"";
  }
  return {};
}

}  // namespace

// The name is joined to a directory and ".json" to make a path, so it must stay a single file
// name. Separators and control characters are refused, and so is ".." anywhere, even inside
// "a..b". Reading the characters as unsigned char keeps the bytes of UTF-8 letters above 0x7f; as
// negative values they would fall below 0x20 and be refused.
bool valid_scene_name(const std::string& name) {
  if (name.empty() || name.size() > 128 || name == "." || name == "..") return false;
  for (unsigned char ch : name)
    if (ch == '/' || ch == '\\' || ch < 0x20 || ch == 0x7f) return false;
  return name.find("..") == std::string::npos;
}

std::vector<std::string> scene_names(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // With an error code, a directory that cannot be opened gives an iterator already at its end, so
  // the result is an empty list and no exception for that case.
  for (auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().extension() == ".json") out.push_back(e.path().stem().string());
  // Directories are listed in no set order. Sorting keeps messages the same from run to run and
  // decides which of two equally near names is suggested.
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

// Folds only A to Z, whatever the locale. The bytes of other letters pass unchanged and must match
// exactly.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Edits between two names, letter case aside (a case slip is the commonest miss).
size_t edit_distance(const std::string& a, const std::string& b) {
  // The Levenshtein distance with a single row in place of the full table: after round i, row[j]
  // is the number of edits between the first i characters of a and the first j of b. It starts as
  // the distance from an empty text, which is j insertions.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous round's value for j - 1, which row no longer has once that place is
    // overwritten.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      // The least of a deletion, an insertion, and a replacement that is free when the letters
      // match. For "ab" and "b", the first round leaves row[1] at 1; in the second the letters
      // match, and min(2, 3, 1 + 0) gives 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string closest_name(const std::vector<std::string>& names, const std::string& wanted) {
  std::string best;
  // Starting at 3 with a strict comparison admits at most two edits, and the first of equally near
  // names wins. An empty result means that nothing was near enough.
  size_t best_distance = 3;
  for (const std::string& n : names) {
    const size_t d = edit_distance(n, wanted);
    // The edits must also be fewer than half the longer name, so that short names don't match
    // almost anything. "Levle1" is 2 edits from "Level1", and 4 < 6 accepts it; "ab" is 1 edit
    // from "ac", but 2 < 2 fails.
    if (d < best_distance && 2 * d < std::max(n.size(), wanted.size())) {
      best = n;
      best_distance = d;
    }
  }
  return best;
}

std::string missing_scene_message(const std::filesystem::path& dir, const std::string& name) {
  std::error_code ec;
  // An empty result means that the scene is there. The name is checked first, so one holding path
  // parts is never joined to the directory and looked up; it goes on to the message like any
  // missing name.
  if (valid_scene_name(name) && std::filesystem::is_regular_file(dir / (name + ".json"), ec)) return {};
  const std::vector<std::string> names = scene_names(dir);
  std::string text = "there is no scene \"" + name + "\"";
  if (names.empty()) return text + " (" + dir.string() + " holds no scene files)";
  text += "; the scenes are";
  // The first name follows a space and the later ones a comma, giving: the scenes are "A", "B".
  for (size_t i = 0; i < names.size(); ++i) text += (i ? ", \"" : " \"") + names[i] + "\"";
  if (const std::string near = closest_name(names, name); !near.empty()) text += "; did you mean \"" + near + "\"?";
  return text;
}

namespace {

// One scene file being read, in named passes as the file is laid out:
//   document    the text is one JSON object with known top-level entries;
//   scene-wide  materials and the environment (objects' visuals use the materials);
//   objects     identity, transform, parts and empty components, every id known after;
//   parents     the hierarchy, with no cycle and bounded nesting;
//   fields      component values, now that every reference can resolve.
// Each pass returns the whole message of the first problem; the world is dropped with it.
class SceneReader {
 public:
  // source and scene_name are kept as references, so the caller's strings must outlive the reader.
  SceneReader(Engine* engine, const std::string& source, const std::string& scene_name, uint64_t seed)
      : engine_(engine), source_(source), scene_name_(scene_name), seed_(seed) {}

  FieldError document(const std::string& text);
  FieldError scene_wide();
  FieldError objects();
  FieldError parents();
  FieldError fields();

  // Leaves the reader without a world, so it is for the end, after every pass has succeeded. A
  // world not taken is deleted with the reader.
  std::unique_ptr<World> take_world() { return std::move(world_); }

 private:
  // An object read in the objects pass, with its entry for the later passes.
  struct Pending {
    GameObject* object;
    // Points into doc_, so the document must not be changed or parsed anew once the objects pass
    // has run.
    const Json* json;
  };

  FieldError object(size_t index, const Json& o);
  FieldError parts(GameObject& obj, const Json& o);
  FieldError components(GameObject& obj, const Json& o);
  FieldError parent(const Pending& p, const std::string& too_deep);
  FieldError component_fields(const Pending& p);

  std::string at(const std::string& id) const { return where(source_, id); }

  Engine* engine_;
  const std::string& source_;
  const std::string& scene_name_;
  uint64_t seed_;
  Json doc_;
  std::unique_ptr<World> world_;
  Resolver resolver_;
  std::vector<Pending> pending_;
};

FieldError SceneReader::document(const std::string& text) {
  // Comes before the parse, so an oversized text costs no parsing work.
  if (text.size() > kMaxSceneBytes) return source_ + ": file is larger than 64 MiB";
  // With exceptions off, bad text gives a discarded value, which carries no reason; hence the
  // second parse below.
  doc_ = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc_.is_discarded()) {
    // Parse again with exceptions only to learn where the text went wrong.
    try {
      const Json again = Json::parse(text);  // throws: the first parse failed
      (void)again;
    } catch (const Json::exception& e) {  // also out_of_range: a number too large for a double
      return source_ + ": not valid JSON: " + e.what();
    }
    return source_ + ": not valid JSON";
  }
  if (!doc_.is_object()) return source_ + ": a scene file is a JSON object";
  // An unknown entry is an error, so a misspelt one is reported and not silently ignored. Objects
  // and components follow the same rule.
  for (auto& [k, v] : doc_.items())
    if (k != "scene" && k != "materials" && k != "objects" && k != "comment" && k != "environment")
      return source_ + ": unknown top-level entry \"" + k + "\"";
  // contains() has to come first: doc_ is not const, and operator[] would add a null entry for a
  // missing key.
  if (!doc_.contains("objects") || !doc_["objects"].is_array()) return source_ + ": \"objects\" must be an array";
  if (doc_["objects"].size() > kMaxObjects) return source_ + ": too many objects";
  return {};
}

FieldError SceneReader::scene_wide() {
  // Every later pass fills this world, so this pass must follow document() and come before
  // objects().
  world_ = std::make_unique<World>(engine_, scene_name_, seed_);
  if (doc_.contains("materials")) {
    if (!doc_["materials"].is_object()) return source_ + ": \"materials\" must be an object";
    for (auto& [name, c] : doc_["materials"].items()) {
      glm::vec4 color;
      if (auto e = read_color(c, color)) return source_ + ": material \"" + name + "\": " + *e;
      world_->materials()[name] = color;
    }
  }
  if (doc_.contains("environment"))
    if (auto e = read_environment(doc_["environment"], world_->environment())) return source_ + ": environment: " + *e;
  return {};
}

FieldError SceneReader::objects() {
  // A reference and not a copy, because pending_ keeps the addresses of these elements after this
  // method returns.
  const Json& objects = doc_["objects"];
  pending_.reserve(objects.size());
  for (size_t i = 0; i < objects.size(); ++i)
    if (auto e = object(i, objects[i])) return e;
  return {};
}

// One entry of "objects": its identity first (so every later message can name it), then the rest.
FieldError SceneReader::object(size_t index, const Json& o) {
  static const std::unordered_set<std::string> known{"id", "name", "tag", "active", "template", "parent",
                                                     "position", "rotation", "scale", "collider", "colliders", "visual",
                                                     "nav", "components", "comment"};
  // Names the entry by its position, for the messages given before its id is known.
  const std::string entry = "objects[" + std::to_string(index) + "]";
  if (!o.is_object()) return source_ + ": " + entry + " is not an object";
  // o is const, where operator[] needs the key to exist, so contains() guards each lookup in this
  // and the following methods.
  if (!o.contains("id") || !o["id"].is_string() || o["id"].get<std::string>().empty())
    return source_ + ": " + entry + " needs a non-empty text \"id\"";
  const std::string id = o["id"].get<std::string>();
  // Keeping '#' out of ids leaves it free as the optional mark in front of a parent's id, which
  // parent() strips, and for the numbered ids that copies get at run time.
  if (id.find('/') != std::string::npos || id.find('#') != std::string::npos || id.find('.') != std::string::npos)
    return at(id) + ": an id may not contain '/', '#' or '.'";
  // The table holds the entries read so far, so of two objects with the same id the second is the
  // one reported.
  if (resolver_.by_id.count(id)) return at(id) + ": duplicate id";
  for (auto& [k, v] : o.items())
    if (!known.count(k)) return at(id) + ": unknown entry \"" + k + "\"";
  // An absent entry is no error and leaves out as it was, so the caller's initial value serves as
  // the default. bool_entry works the same way.
  auto text_entry = [&](const char* key, std::string& out) -> FieldError {
    if (!o.contains(key)) return {};
    if (!o[key].is_string()) return std::string("\"") + key + "\" must be a text";
    out = o[key].get<std::string>();
    return {};
  };
  auto bool_entry = [&](const char* key, bool& out) -> FieldError {
    if (!o.contains(key)) return {};
    if (!o[key].is_boolean()) return std::string("\"") + key + "\" must be true or false";
    out = o[key].get<bool>();
    return {};
  };
  // The defaults for entries left out: an object without a name is called by its id.
  std::string name = id, tag = "Untagged";
  bool active = true, is_template = false;
  if (auto e = text_entry("name", name)) return at(id) + ": " + *e;
  if (auto e = text_entry("tag", tag)) return at(id) + ": " + *e;
  if (auto e = bool_entry("active", active)) return at(id) + ": " + *e;
  if (auto e = bool_entry("template", is_template)) return at(id) + ": " + *e;
  // Made without a parent, since the parent may be listed further down; parents() links them
  // later.
  GameObject* obj = world_->create(id, name, nullptr, active);
  obj->tag = tag;
  if (is_template) world_->mark_template(obj);
  // parts() and components() already put the source and id into their messages, so these are
  // passed on unchanged.
  if (auto e = parts(*obj, o)) return e;
  if (auto e = components(*obj, o)) return e;
  resolver_.by_id[id] = obj;
  pending_.push_back({obj, &o});
  return {};
}

// Transform, colliders, visual and navigation role.
FieldError SceneReader::parts(GameObject& obj, const Json& o) {
  const std::string& id = obj.id;
  if (o.contains("position"))
    if (auto e = read_vec3(o["position"], obj.transform.position)) return at(id) + ": position: " + *e;
  if (o.contains("rotation")) {
    // The file gives degrees while the transform holds a quaternion, so the angles go through a
    // local. Without the entry the object keeps the identity rotation.
    glm::vec3 euler;
    if (auto e = read_vec3(o["rotation"], euler)) return at(id) + ": rotation: " + *e;
    obj.transform.rotation = euler_degrees(euler);
  }
  if (o.contains("scale"))
    if (auto e = read_vec3(o["scale"], obj.transform.scale)) return at(id) + ": scale: " + *e;
  // "collider" and "colliders" may both be given, and then the single one comes first, for up to
  // 17 in all. The order counts: solid_collider() returns the first that is not a trigger.
  if (o.contains("collider")) {
    ColliderDesc c;
    if (auto e = read_collider(o["collider"], c)) return at(id) + ": " + *e;
    obj.colliders.push_back(c);
  }
  if (o.contains("colliders")) {
    if (!o["colliders"].is_array() || o["colliders"].size() > 16)
      return at(id) + ": \"colliders\" must be an array of at most 16 colliders";
    for (auto& cj : o["colliders"]) {
      ColliderDesc c;
      if (auto e = read_collider(cj, c)) return at(id) + ": " + *e;
      obj.colliders.push_back(c);
    }
  }
  if (o.contains("visual")) {
    // Read into a local and stored only when complete. An object without this entry keeps an empty
    // visual.
    VisualDesc v;
    if (auto e = read_visual(o["visual"], v, *world_)) return at(id) + ": " + *e;
    obj.visual = v;
  }
  if (o.contains("nav"))
    if (auto e = read_nav(o["nav"], obj.nav)) return at(id) + ": " + *e;
  return {};
}

// The object's components, attached with their defaults: fields wait for every id to be known.
FieldError SceneReader::components(GameObject& obj, const Json& o) {
  if (!o.contains("components")) return {};
  const Json& comps = o["components"];
  const std::string& id = obj.id;
  if (!comps.is_array()) return at(id) + ": \"components\" must be an array";
  for (size_t c = 0; c < comps.size(); ++c) {
    const Json& cj = comps[c];
    if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
      return at(id) + ": components[" + std::to_string(c) + "] needs a text \"type\"";
    const std::string type = cj["type"].get<std::string>();
    // Types are looked up by their registered name, so a component can be used in a scene file
    // only once its type is in the registry.
    const TypeInfo* t = TypeRegistry::instance().find(type);
    if (!t) return at(id) + ": unknown component type \"" + type + "\"";
    for (auto& [k, v] : cj.items())
      if (k != "type" && k != "fields" && k != "enabled")
        return at(id) + ": component " + type + ": unknown entry \"" + k + "\"";
    if (cj.contains("enabled") && !cj["enabled"].is_boolean())
      return at(id) + ": component " + type + ": \"enabled\" must be true or false";
    // A component is enabled unless the file says otherwise. When the entry is absent, the left
    // side is true and the lookup on the right is never made; with false it gives !true || false,
    // which is false.
    world_->attach(&obj, *t, !cj.contains("enabled") || cj["enabled"].get<bool>());
  }
  return {};
}

FieldError SceneReader::parents() {
  const std::string too_deep = "objects nest more than " + std::to_string(kMaxNesting) +
                               " levels deep (a chain of parents that long is no level design)";
  for (auto& p : pending_)
    if (auto e = parent(p, too_deep)) return e;
  // Parents listed after their children make chains longer than any one step above saw.
  for (auto& p : pending_) {
    // Counts the object itself, so a root has depth 1 and a chain of exactly kMaxNesting objects
    // passes. The walk ends because parent() has refused every cycle by now.
    int depth = 0;
    for (const GameObject* a = p.object; a; a = a->parent()) {
      if (++depth > kMaxNesting) return at(p.object->id) + ": " + too_deep;
    }
  }
  return {};
}

FieldError SceneReader::parent(const Pending& p, const std::string& too_deep) {
  const Json& o = *p.json;
  // Absent and null both mean a root object.
  if (!o.contains("parent") || o["parent"].is_null()) return {};
  if (!o["parent"].is_string()) return at(p.object->id) + ": \"parent\" must be an id text";
  std::string pid = o["parent"].get<std::string>();
  // "#door" and "door" name the same parent. Nothing is lost by dropping the mark, since no id
  // contains '#'.
  if (!pid.empty() && pid[0] == '#') pid = pid.substr(1);
  GameObject* parent = resolver_.object(pid);
  if (!parent) return at(p.object->id) + ": parent \"" + pid + "\" does not resolve";
  // Counts ancestors here, 1 being the parent itself.
  int depth = 1;
  for (GameObject* a = parent; a; a = a->parent(), ++depth) {
    // Tested before linking, so the hierarchy is free of cycles at every step. If A already hangs
    // under B and B now names A, the walk goes from A to B, meets the object itself and stops. An
    // object naming itself is caught at the first step.
    if (a == p.object) return at(p.object->id) + ": parent \"" + pid + "\" makes a cycle";
    if (depth > kMaxNesting) return at(p.object->id) + ": " + too_deep;
  }
  // Only links the two and leaves the transform alone, so a child's position, rotation and scale
  // in the file are relative to its parent. Children keep the order in which the file lists them.
  world_->attach_child(parent, p.object);
  return {};
}

FieldError SceneReader::fields() {
  for (auto& p : pending_)
    if (auto e = component_fields(p)) return e;
  return {};
}

// The components were attached in the order the file lists them, so the n-th entry fills the n-th.
FieldError SceneReader::component_fields(const Pending& p) {
  const Json& o = *p.json;
  if (!o.contains("components")) return {};
  size_t ci = 0;
  for (auto& cj : o["components"]) {
    // The index moves on before the check for "fields", so a component without any still uses up
    // its place and the next entry meets its own component.
    Component* comp = p.object->components()[ci++];
    if (!cj.contains("fields")) continue;
    const Json& fields = cj["fields"];
    const std::string component = at(p.object->id) + ": component " + comp->type().name;
    if (!fields.is_object()) return component + ": \"fields\" must be an object";
    for (auto& [fname, value] : fields.items()) {
      const FieldInfo* f = comp->type().field(fname);
      if (!f) return component + ": unknown field \"" + fname + "\"";
      // The table now holds every id, so a field may refer to an object listed later in the file.
      if (auto e = read_field(*f, *comp, value, resolver_)) return component + ": field \"" + fname + "\": " + *e;
    }
  }
  return {};
}

}  // namespace

SceneLoadResult load_scene_text(Engine* engine, const std::string& text, const std::string& source,
                                const std::string& scene_name, uint64_t seed) {
  SceneReader read(engine, source, scene_name, seed);
  FieldError e = read.document(text);
  // Each pass relies on what the ones before it built and checked, so the first message skips all
  // the rest.
  if (!e) e = read.scene_wide();
  if (!e) e = read.objects();
  if (!e) e = read.parents();
  if (!e) e = read.fields();
  // Returning here destroys the reader and, with it, the half-filled world.
  if (e) return {nullptr, std::move(*e)};
  // The world is handed over before begin(), so the objects the file set active are still to be
  // activated by the caller.
  return {read.take_world(), {}};
}

SceneLoadResult load_scene_path(Engine* engine, const std::filesystem::path& file, const std::string& scene_name,
                                uint64_t seed) {
  std::error_code ec;
  // With an error code, a path that cannot be examined counts as no file, and no exception is
  // thrown.
  if (!std::filesystem::is_regular_file(file, ec)) return {nullptr, file.string() + ": no such scene file"};
  const auto size = std::filesystem::file_size(file, ec);
  // ec is tested first because the size means nothing when the query failed. Checking before the
  // read keeps an oversized file out of memory.
  if (ec || size > kMaxSceneBytes) return {nullptr, file.string() + ": cannot read (or larger than 64 MiB)"};
  // Binary mode passes the bytes on as they are, without translating line ends.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (!in && !in.eof()) return {nullptr, file.string() + ": cannot read"};
  // The file's path becomes the source that opens every message of the reader.
  return load_scene_text(engine, ss.str(), file.string(), scene_name, seed);
}

}  // namespace ob
