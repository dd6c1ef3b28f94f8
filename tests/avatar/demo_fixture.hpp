#pragma once
// The demo base, running, with a pointer that taps world points.
#include "support/engine_fixture.hpp"

#include "avatar/spaceman.hpp"
#include "core/game_controller.hpp"
#include "platform/camera.hpp"
#include "platform/input.hpp"
#include "platform/ui.hpp"

namespace ob::test {

class DemoBase : public EngineFixture {
 protected:
  void SetUp() override {
    load("demo");
    frames(1);
  }
  GameController& ledger() { return comp<GameController>("ledger"); }
  Spaceman& spaceman() { return comp<Spaceman>("astronaut"); }
  NavAgent& agent() { return comp<NavAgent>("astronaut"); }
  AnimationRig& rig() { return comp<AnimationRig>("astronaut"); }
  int clicks() { return comp<AudioSource>("audio_click").play_count; }
  glm::vec3 astronaut() { return obj("astronaut").world_position(); }

  glm::vec2 screen_of(glm::vec3 world_point) {
    const glm::vec3 s = main_camera(world())->world_to_screen(world_point);
    return {s.x, s.y};
  }
  // Presses "Fire1" for one frame and lets go the next, as a finger does.
  void tap_screen(glm::vec2 screen, bool over_widget = false) {
    InputState& in = engine().input();
    in.pointer = screen;
    in.pointer_in_world = !over_widget;
    in.fire1_held = true;
    frames(1);
    in.fire1_held = false;
    frames(1);
    in.pointer_in_world = true;
  }
  void tap(glm::vec3 world_point) { tap_screen(screen_of(world_point)); }
  void tap_object(const std::string& id) {
    GameObject& o = obj(id);
    tap(glm::vec3(o.world_matrix() * glm::vec4(o.solid_collider()->center, 1.f)));
  }
  // Runs frames while the astronaut walks; no frame may move it farther than
  // its speed allows (a jump means the walk left the mesh's surface).
  void walk(double s) {
    const int n = static_cast<int>(std::lround(s * 60.0));
    const float most = agent().speed / 60.f * engine().process().time_scale + 1e-3f;
    for (int i = 0; i < n; ++i) {
      const glm::vec3 before = astronaut();
      frames(1);
      ASSERT_LE(flat_distance(before, astronaut()), most) << "jumped from " << before.x << ", " << before.z;
    }
  }
  void press(const std::string& button) { ASSERT_TRUE(comp<Button>(button).press()) << button; }
  static float flat_distance(glm::vec3 a, glm::vec3 b) { return glm::distance(glm::vec2(a.x, a.z), glm::vec2(b.x, b.z)); }
};

}  // namespace ob::test
