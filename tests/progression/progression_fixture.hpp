#pragma once
// Scenes of the progression tests live in tests/scenes/progression; the
// driver taps and presses as the player would.
#include "support/engine_fixture.hpp"

#include "core/game_controller.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/ui.hpp"
#include "sim/driver.hpp"

#include <functional>
#include <memory>

namespace ob::test {

inline constexpr const char* kProgressionScenes = OREBASE_TEST_SCENES "/progression";

// For tests that build their own engine on a store file.
inline EngineConfig progression_config() {
  EngineConfig config;
  config.scenes_dir = kProgressionScenes;
  return config;
}

class ProgressionFixture : public EngineFixture {
 protected:
  ProgressionFixture() : EngineFixture(kProgressionScenes) {}

  Driver& driver() {
    if (!driver_) driver_ = std::make_unique<Driver>(engine());
    return *driver_;
  }
  // A tap on the object's collider through the main camera (two frames).
  void tap(const std::string& id) {
    const Json a = driver().handle({{"op", "tap"}, {"object", id}});
    ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
  }
  // A press of a shown UI button.
  void press(const std::string& id) {
    const Json a = driver().handle({{"op", "press"}, {"object", id}});
    ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
  }
  GameController& ledger(const std::string& id = "ledger") { return comp<GameController>(id); }
  const std::string& text(const std::string& id) { return comp<Label>(id).text; }
  bool active(const std::string& id) { return obj(id).active_in_hierarchy(); }
  bool gone(const std::string& id) {
    GameObject* o = world().find_id(id);
    return !o || o->destroyed();
  }
  int plays(const std::string& id) { return comp<AudioSource>(id).play_count; }
  // Steps frames until `done` holds (advertisements load in about a second).
  bool run_until(const std::function<bool()>& done, int max_frames = 600) {
    for (int i = 0; i < max_frames; ++i) {
      if (done()) return true;
      frames(1);
    }
    return done();
  }

 private:
  std::unique_ptr<Driver> driver_;
};

}  // namespace ob::test
