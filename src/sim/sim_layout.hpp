#pragma once
// The layout of a scene as its file describes it: which objects exist, how
// they nest, what their buttons are bound to and which labels and panels the
// designer wired to what. The autopilot plans with it; live state it reads
// only through the driver.
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ob {

// One bound action as written in a scene: "#target/Type.Operation(arg)" or
// "#target.SetActive(false)".
struct LayoutBinding {
  std::string target;     // object id
  std::string component;  // empty for object actions
  std::string operation;
  std::string argument;   // as written, empty when none
  static std::optional<LayoutBinding> parse(std::string_view text);
};

struct LayoutObject {
  std::string id, name, tag, parent;
  bool active = true;       // as the scene starts
  bool is_template = false;
  const nlohmann::json* json = nullptr;

  bool has(std::string_view type) const { return component(type) != nullptr; }
  const nlohmann::json* component(std::string_view type) const;
  // A field of a component: its JSON value, or null.
  const nlohmann::json* field(std::string_view type, std::string_view field_name) const;
  // A reference field ("#id" or "#id/Type") as the object id; "" when unset.
  std::string ref(std::string_view type, std::string_view field_name) const;
  std::vector<std::string> refs(std::string_view type, std::string_view field_name) const;
  int int_field(std::string_view type, std::string_view field_name, int fallback = 0) const;
  std::string text_field(std::string_view type, std::string_view field_name) const;
  std::vector<LayoutBinding> bindings() const;  // of its Button, if any
};

class SceneLayout {
 public:
  static std::optional<SceneLayout> read(const std::filesystem::path& file, std::string* error);
  SceneLayout(SceneLayout&&) noexcept = default;
  SceneLayout& operator=(SceneLayout&&) noexcept = default;

  const std::string& name() const { return name_; }
  const LayoutObject* find(std::string_view id) const;
  const std::vector<LayoutObject>& objects() const { return objects_; }
  std::vector<const LayoutObject*> with(std::string_view component) const;
  // True when `id` is `ancestor` or lies below it.
  bool inside(std::string_view id, std::string_view ancestor) const;
  // Buttons at or below `root` (every button when empty).
  std::vector<const LayoutObject*> buttons(std::string_view root = {}) const;

 private:
  SceneLayout() = default;
  std::string name_;
  nlohmann::json doc_;
  std::vector<LayoutObject> objects_;
  std::unordered_map<std::string, size_t> by_id_;
};

// "#id/Type" or "#id" -> "id".
std::string ref_id(std::string_view ref);

}  // namespace ob
