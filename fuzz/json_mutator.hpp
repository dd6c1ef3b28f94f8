#pragma once
// A structure-aware mutation step for JSON inputs: picks a node of the document and makes it
// hostile in the ways a broken or malicious file would (a value of the wrong type, a missing
// entry, a reference to nothing, a huge array, deep nesting, a long chain of parents, a
// duplicated id, an unknown field). Inputs that are not JSON fall back to libFuzzer's byte mutations.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace ob::fuzz {

class JsonMutator {
 public:
  using Json = nlohmann::json;
  explicit JsonMutator(unsigned seed) : random_(seed) {}

  // Mutates `doc` in place; false when there was nothing to do.
  bool mutate(Json& doc) {
    std::vector<Slot> slots;
    collect(doc, nullptr, {}, slots);
    if (slots.empty()) return false;
    Slot& s = slots[pick(slots.size())];
    ids_.clear();
    collect_ids(doc);
    switch (pick(12)) {
      case 0: *s.node = wrong_type(*s.node); return true;
      case 1: return remove(s);
      case 2: *s.node = reference(); return true;
      case 3: return grow(*s.node);
      case 4: *s.node = nest(*s.node); return true;
      case 5: return duplicate_object(doc);
      case 6: return add_unknown(*s.node, slots);
      case 7: *s.node = edge_number(); return true;
      case 8: *s.node = *slots[pick(slots.size())].node; return true;  // splice another subtree
      case 9: return retarget_parent(doc);
      case 10: return chain_parents(doc);
      default: *s.node = long_text(); return true;
    }
  }

 private:
  struct Slot {
    Json* node;
    Json* parent;
    std::string key;  // within an object parent
    size_t index = 0;  // within an array parent
  };

  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

  void collect(Json& node, Json* parent, std::string key, std::vector<Slot>& out, size_t index = 0) {
    if (out.size() > 20000) return;
    out.push_back({&node, parent, key, index});
    if (node.is_object()) {
      for (auto it = node.begin(); it != node.end(); ++it) collect(it.value(), &node, it.key(), out);
    } else if (node.is_array()) {
      for (size_t i = 0; i < node.size(); ++i) collect(node[i], &node, {}, out, i);
    }
  }

  void collect_ids(const Json& doc) {
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) return;
    for (const Json& o : doc["objects"])
      if (o.is_object() && o.contains("id") && o["id"].is_string()) ids_.push_back(o["id"].get<std::string>());
  }

  Json wrong_type(const Json& was) {
    switch (pick(8)) {
      case 0: return nullptr;
      case 1: return !was.is_boolean();
      case 2: return was.is_number() ? Json(was.dump()) : Json(int64_t{7});
      case 3: return Json::array({was});
      case 4: return Json::object({{"value", was}});
      case 5: return "";
      case 6: return 1.5;
      default: return Json::array();
    }
  }

  bool remove(Slot& s) {
    if (!s.parent) return false;
    if (s.parent->is_object()) {
      s.parent->erase(s.key);
    } else {
      s.parent->erase(s.index);
    }
    return true;
  }

  Json reference() {
    static const char* types[] = {"Label", "Button", "GameController", "AnimationRig", "AudioSource", "Camera", "Nope"};
    std::string id = ids_.empty() || pick(4) == 0 ? "missing" + std::to_string(pick(10)) : ids_[pick(ids_.size())];
    switch (pick(5)) {
      case 0: return "#" + id;
      case 1: return "#" + id + "/" + types[pick(std::size(types))];
      case 2: return id;  // no '#'
      case 3: return "#";
      default: return "#" + id + "/";
    }
  }

  bool grow(Json& node) {
    const size_t copies = 1 + pick(pick(2) ? 64 : 4096);
    if (node.is_array() && !node.empty()) {
      const Json item = node[pick(node.size())];
      for (size_t i = 0; i < copies; ++i) node.push_back(item);
    } else {
      Json a = Json::array();
      for (size_t i = 0; i < copies; ++i) a.push_back(node.is_null() ? Json(int64_t(i)) : node);
      node = std::move(a);
    }
    return true;
  }

  Json nest(const Json& inner) {
    Json out = inner;
    // Deep, but not so deep that writing the text out again (which recurses) runs out of stack.
    const size_t room = kMaxDepth > depth_of(out) ? kMaxDepth - depth_of(out) : 0;
    const size_t depth = std::min(room, 1 + pick(pick(2) ? 32 : 3000));
    const bool arrays = pick(2) == 0;
    for (size_t i = 0; i < depth; ++i) out = arrays ? Json::array({std::move(out)}) : Json::object({{"a", std::move(out)}});
    return out;
  }

  bool duplicate_object(Json& doc) {
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array() || doc["objects"].empty())
      return false;
    Json& objects = doc["objects"];
    if (pick(2) == 0) {
      objects.push_back(objects[pick(objects.size())]);  // same id twice
    } else if (!ids_.empty()) {
      Json& o = objects[pick(objects.size())];
      if (o.is_object()) o["id"] = ids_[pick(ids_.size())];
    }
    return true;
  }

  bool add_unknown(Json& node, std::vector<Slot>& slots) {
    static const char* names[] = {"unknown", "id", "fields", "type", "components", "parent", "enabled", "x"};
    Json* target = &node;
    if (!target->is_object()) {
      for (int tries = 0; tries < 8 && !target->is_object(); ++tries) target = slots[pick(slots.size())].node;
      if (!target->is_object()) return false;
    }
    (*target)[std::string(names[pick(std::size(names))]) + (pick(2) ? "" : "_extra")] = edge_number();
    return true;
  }

  Json edge_number() {
    static const Json values[] = {Json(int64_t{2147483647}), Json(int64_t{-2147483648LL}), Json(int64_t{2147483648LL}),
                                  Json(uint64_t{18446744073709551615ULL}), Json(int64_t{-1}), Json(0),
                                  Json(1e39), Json(-1e39), Json(1e308), Json(-0.0), Json(3.4e38), Json(1e-45),
                                  Json(int64_t{9007199254740993LL})};
    return values[pick(std::size(values))];
  }

  bool retarget_parent(Json& doc) {
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array() || doc["objects"].empty() ||
        ids_.empty())
      return false;
    Json& o = doc["objects"][pick(doc["objects"].size())];
    if (!o.is_object()) return false;
    o["parent"] = (pick(2) ? "#" : "") + ids_[pick(ids_.size())];  // may be itself or a descendant
    return true;
  }

  // A long chain of parents: new objects, each the child of the one before, hung below an
  // existing object, listed parents first or children first (the loader bounds the depth).
  bool chain_parents(Json& doc) {
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) return false;
    Json& objects = doc["objects"];
    const size_t length = 1 + pick(pick(2) ? 300 : 1400);
    const std::string stem = "chain" + std::to_string(pick(1000)) + "_";
    Json links = Json::array();
    for (size_t i = 0; i < length; ++i) {
      Json o = {{"id", stem + std::to_string(i)}};
      if (i > 0) {
        o["parent"] = stem + std::to_string(i - 1);
      } else if (!ids_.empty()) {
        o["parent"] = ids_[pick(ids_.size())];
      }
      links.push_back(std::move(o));
    }
    if (pick(2)) std::reverse(links.begin(), links.end());
    for (Json& o : links) objects.push_back(std::move(o));
    return true;
  }

  Json long_text() {
    static const char* pieces[] = {"a", "#", "/", "\xff", "\xc3\xa9", ".", "\\u0000", "%s", "..", " "};
    std::string s;
    const size_t n = 1 + pick(pick(2) ? 16 : 20000);
    while (s.size() < n) s += pieces[pick(std::size(pieces))];
    return s;
  }

  std::mt19937 random_;
  std::vector<std::string> ids_;

 public:
  static constexpr size_t kMaxDepth = 2000;

  // Nesting depth, counted without recursion.
  static size_t depth_of(const Json& doc) {
    size_t deepest = 0;
    std::vector<std::pair<const Json*, size_t>> todo{{&doc, 1}};
    while (!todo.empty()) {
      auto [node, depth] = todo.back();
      todo.pop_back();
      deepest = std::max(deepest, depth);
      if (node->is_structured())
        for (const Json& child : *node) todo.push_back({&child, depth + 1});
    }
    return deepest;
  }
};

// The libFuzzer custom mutator body shared by the JSON targets: a structured step most of the
// time, plain byte mutations otherwise (and always for inputs that are not JSON).
inline size_t mutate_json_input(uint8_t* data, size_t size, size_t max_size, unsigned seed) {
  std::mt19937 coin(seed);
  if (coin() % 4 != 0 && size > 0) {
    auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
    if (!doc.is_discarded()) {
      JsonMutator m(seed);
      const int steps = 1 + static_cast<int>(coin() % 3);
      bool changed = false;
      for (int i = 0; i < steps; ++i) changed = m.mutate(doc) || changed;
      if (changed && JsonMutator::depth_of(doc) <= JsonMutator::kMaxDepth) {
        const std::string text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (text.size() <= max_size) {
          std::memcpy(data, text.data(), text.size());
          return text.size();
        }
      }
    }
  }
  return LLVMFuzzerMutate(data, size, max_size);
}

}  // namespace ob::fuzz
