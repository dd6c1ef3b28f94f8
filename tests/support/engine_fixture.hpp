#pragma once
// A headless engine on an in-memory store, with helpers to load scenes from
// text and to step frames.
#include "platform/camera.hpp"
#include "platform/engine_setup.hpp"
#include "platform/input.hpp"
#include "platform/scene_loader.hpp"
#include "platform/stores.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace ob::test {

class EngineFixture : public ::testing::Test {
 protected:
  explicit EngineFixture(std::filesystem::path scenes = OREBASE_SOURCE_SCENES)
      : engine_(std::make_unique<Engine>(config_for(scenes), store_)) {}

  static EngineConfig config_for(const std::filesystem::path& scenes) {
    EngineConfig c;
    c.scenes_dir = scenes;
    return c;
  }

  Engine& engine() { return *engine_; }
  World& world() { return *engine_->world(); }
  MemoryStore& store() { return store_; }

  // Loads a scene from JSON text; fails the test with the loader's message.
  void load_text(const std::string& text, const std::string& name = "test") {
    auto r = load_scene_text(engine_.get(), text, name + ".json", name, 1);
    ASSERT_TRUE(r.world) << r.error;
    engine_->adopt(std::move(r.world));
  }
  void load(const std::string& scene) {
    std::string error;
    ASSERT_TRUE(engine_->load_scene(scene, &error)) << error;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine_->frame(1.0f / 60.0f);
  }
  void seconds(double s) { frames(static_cast<int>(std::lround(s * 60.0))); }
  // A tap as the player makes it: "Fire1" pressed and released over two frames
  // with the pointer where the main camera shows the world point.
  void tap_world(glm::vec3 p) {
    const glm::vec3 s = main_camera(world())->world_to_screen(p);
    InputState& in = engine_->input();
    in.pointer = {s.x, s.y};
    in.fire1_held = true;
    frames(1);
    in.fire1_held = false;
    frames(1);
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
  MemoryStore store_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace ob::test
