/*
 * Parses a scene file once and answers questions about its objects, nesting and buttons.
 * SceneLayout::read keeps the JSON document and builds a flat object list with an index by id;
 * each LayoutObject points back to its entry in that document. The typed readers go through field,
 * which goes through component, and give an empty value or a fallback when something is absent or
 * of another type. Pointers handed out belong to the layout and must not be used after it is gone.
 */
#include "sim/sim_layout.hpp"

#include "platform/reflect_json.hpp"

#include <fstream>

namespace ob {

std::string ref_id(std::string_view ref) {
  const auto r = parse_ref(ref);
  return r ? r->id : std::string();
}

// A call with no argument and one with an empty argument both end up with an empty string here.
std::optional<LayoutBinding> LayoutBinding::parse(std::string_view t) {
  const auto call = parse_call(t);
  if (!call) return std::nullopt;
  return LayoutBinding{call->id, call->type, call->operation, call->argument.value_or("")};
}

// Returns the first component of that type, so a second one on the same object cannot be reached
// this way.
const nlohmann::json* LayoutObject::component(std::string_view type) const {
  if (!json || !json->contains("components") || !(*json)["components"].is_array()) return nullptr;
  for (const auto& c : (*json)["components"])
    if (c.is_object() && c.value("type", std::string()) == type) return &c;
  return nullptr;
}

// A field written as JSON null still returns a pointer; only an absent one gives nullptr. The
// typed readers therefore check the type as well.
const nlohmann::json* LayoutObject::field(std::string_view type, std::string_view field_name) const {
  const nlohmann::json* c = component(type);
  if (!c || !c->contains("fields") || !(*c)["fields"].is_object()) return nullptr;
  const auto& f = (*c)["fields"];
  auto it = f.find(std::string(field_name));
  return it == f.end() ? nullptr : &*it;
}

std::string LayoutObject::ref(std::string_view type, std::string_view field_name) const {
  const nlohmann::json* f = field(type, field_name);
  return f && f->is_string() ? ref_id(f->get<std::string>()) : std::string();
}

// Entries that are not strings are dropped, which shifts later positions, while a string that does
// not parse keeps its place as an empty id.
std::vector<std::string> LayoutObject::refs(std::string_view type, std::string_view field_name) const {
  std::vector<std::string> out;
  if (const nlohmann::json* f = field(type, field_name); f && f->is_array())
    for (const auto& v : *f)
      if (v.is_string()) out.push_back(ref_id(v.get<std::string>()));
  return out;
}

// Accepts any JSON number, and a fraction is cut off: 2.7 reads as 2.
int LayoutObject::int_field(std::string_view type, std::string_view field_name, int fallback) const {
  const nlohmann::json* f = field(type, field_name);
  return f && f->is_number() ? f->get<int>() : fallback;
}

std::string LayoutObject::text_field(std::string_view type, std::string_view field_name) const {
  const nlohmann::json* f = field(type, field_name);
  return f && f->is_string() ? f->get<std::string>() : std::string();
}

// Keeps the order of the file and leaves out entries that do not parse as a call.
std::vector<LayoutBinding> LayoutObject::bindings() const {
  std::vector<LayoutBinding> out;
  if (const nlohmann::json* f = field("Button", "on_click"); f && f->is_array())
    for (const auto& v : *f)
      if (v.is_string())
        if (auto b = LayoutBinding::parse(v.get<std::string>())) out.push_back(*b);
  return out;
}

std::optional<SceneLayout> SceneLayout::read(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file);
  if (!in) {
    if (error) *error = "cannot read " + file.string();
    return std::nullopt;
  }
  SceneLayout l;
  // With exceptions off, malformed JSON gives a discarded value, which the next test turns into an
  // error message.
  l.doc_ = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (l.doc_.is_discarded() || !l.doc_.is_object() || !l.doc_.contains("objects") || !l.doc_["objects"].is_array()) {
    if (error) *error = file.string() + " is not a scene file";
    return std::nullopt;
  }
  l.name_ = l.doc_.value("scene", file.stem().string());
  for (const auto& o : l.doc_["objects"]) {
    // An object without a string id could not be referred to, so it is skipped rather than failing
    // the whole file.
    if (!o.is_object() || !o.contains("id") || !o["id"].is_string()) continue;
    LayoutObject lo;
    lo.id = o["id"].get<std::string>();
    lo.name = o.contains("name") && o["name"].is_string() ? o["name"].get<std::string>() : lo.id;
    lo.tag = o.contains("tag") && o["tag"].is_string() ? o["tag"].get<std::string>() : "Untagged";
    // The file holds a bare id; the "#" turns it into a reference so that ref_id can read it.
    lo.parent = o.contains("parent") && o["parent"].is_string() ? ref_id("#" + o["parent"].get<std::string>()) : "";
    // The defaults differ: an object counts as active unless the file says false, and as a
    // template only if it says true.
    lo.active = !o.contains("active") || !o["active"].is_boolean() || o["active"].get<bool>();
    lo.is_template = o.contains("template") && o["template"].is_boolean() && o["template"].get<bool>();
    // The size before push_back is the index of the new object. With a duplicate id both objects
    // stay in the list, but find returns the later one.
    l.by_id_[lo.id] = l.objects_.size();
    l.objects_.push_back(std::move(lo));
  }
  // The JSON array no longer moves: point the objects at their entries.
  size_t i = 0;
  // Must skip exactly the entries the first pass skipped, or `i` would pair objects with the wrong
  // JSON. The pointers survive moving the layout, because a moved json value hands over its heap
  // storage.
  for (const auto& o : l.doc_["objects"]) {
    if (!o.is_object() || !o.contains("id") || !o["id"].is_string()) continue;
    l.objects_[i++].json = &o;
  }
  return l;
}

const LayoutObject* SceneLayout::find(std::string_view id) const {
  auto it = by_id_.find(std::string(id));
  return it == by_id_.end() ? nullptr : &objects_[it->second];
}

std::vector<const LayoutObject*> SceneLayout::with(std::string_view component) const {
  std::vector<const LayoutObject*> out;
  for (const auto& o : objects_)
    if (!o.is_template && o.has(component)) out.push_back(&o);
  return out;
}

// Climbs the parent chain; the limit of 256 steps ends the walk if parents form a loop. The ids
// are compared before the lookup, so an id is inside itself even when the scene does not have it.
bool SceneLayout::inside(std::string_view id, std::string_view ancestor) const {
  for (int depth = 0; depth < 256 && !id.empty(); ++depth) {
    if (id == ancestor) return true;
    const LayoutObject* o = find(id);
    if (!o) return false;
    id = o->parent;
  }
  return false;
}

// Templates are left out but inactive buttons are not, so a caller that needs a visible one must
// check that itself.
std::vector<const LayoutObject*> SceneLayout::buttons(std::string_view root) const {
  std::vector<const LayoutObject*> out;
  for (const auto& o : objects_)
    if (!o.is_template && o.has("Button") && (root.empty() || inside(o.id, root))) out.push_back(&o);
  return out;
}

}  // namespace ob
