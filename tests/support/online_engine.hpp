#pragma once
// A headless engine with the online services configured for a test: scenes
// from tests/scenes, an in-memory save, the embedded tree in memory (or under
// a data folder, or a loopback tree server), quick ad loads and a network
// that is up. Completions of the tree and the form client arrive from worker
// threads, so run_until steps frames until a condition holds.
#include "platform/engine_setup.hpp"
#include "platform/online_tree.hpp"
#include "platform/stores.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace ob::test {

inline EngineConfig online_config() {
  EngineConfig c;
  c.scenes_dir = OREBASE_TEST_SCENES;
  c.headless = true;
  c.ads_load_delay = 0.05;
  c.network = true;
  return c;
}

class OnlineEngine {
 public:
  explicit OnlineEngine(EngineConfig config = online_config())
      : engine_(std::make_unique<Engine>(std::move(config), store_)) {}

  Engine& engine() { return *engine_; }
  World& world() { return *engine_->world(); }
  MemoryStore& store() { return store_; }

  void load(const std::string& scene) {
    std::string error;
    if (!engine_->load_scene(scene, &error)) ADD_FAILURE() << error;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine_->frame(1.0f / 60.0f);
  }
  void seconds(double s) { frames(static_cast<int>(std::lround(s * 60.0))); }

  // Steps frames (pausing briefly between them) until `done` holds. The cap
  // only guards against a hang; it is not a timing check.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds cap = std::chrono::seconds(20)) {
    const auto give_up = std::chrono::steady_clock::now() + cap;
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // The tree's value at `path`, read through the engine's own tree.
  std::optional<nlohmann::json> tree_value(const TreePath& path) {
    std::optional<Result<nlohmann::json>> got;
    engine_->tree().get(path, [&got](Result<nlohmann::json> r) { got.emplace(std::move(r)); });
    if (!run_until([&] { return got.has_value(); })) return std::nullopt;
    if (!*got) {
      ADD_FAILURE() << got->error();
      return std::nullopt;
    }
    return got->value();
  }
  bool tree_set(const TreePath& path, const nlohmann::json& value) {
    std::optional<bool> done;
    engine_->tree().set(path, value, [&done](Result<void> r) { done = r.ok(); });
    return run_until([&] { return done.has_value(); }) && *done;
  }

  GameObject& obj(const std::string& id) {
    GameObject* o = world().find_id(id);
    if (!o) throw std::runtime_error("no object " + id);
    return *o;
  }
  template <class T>
  T& comp(const std::string& id) {
    T* c = obj(id).get<T>();
    if (!c) throw std::runtime_error(id + " has no such component");
    return *c;
  }

 private:
  MemoryStore store_;  // outlives the engine
  std::unique_ptr<Engine> engine_;
};

}  // namespace ob::test
