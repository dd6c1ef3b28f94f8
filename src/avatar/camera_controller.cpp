#include "avatar/camera_controller.hpp"

#include "avatar/view_settings.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"

namespace ob {

float& CameraController::Speed() { return world().process().get<ViewSettings>().Speed; }

// Before any start(), so a settings panel starting earlier in the same frame
// already shows the speed the rig will use.
void CameraController::awake() {
  // First start of the app (0), or a slider set too slow.
  if (Speed() < 0.1f) Speed() = 0.3f;
}

void CameraController::update() {
  Engine* e = world().engine();
  if (!e) return;
  const InputState& in = e->input();
  xAxisValue = in.get_axis("Horizontal") * Speed();
  zAxisValue = in.get_axis("Vertical") * Speed();
  if (xAxisValue == 0 && zAxisValue == 0) return;

  // A step per frame, not per second: the joystick moves the view at the frame rate.
  glm::vec3 p = object().world_position();
  p.x += xAxisValue;
  p.z += zAxisValue;
  if (p.x < Min_X) p.x = Min_X;
  if (p.x > Max_X) p.x = Max_X;
  if (p.z > Min_Z) p.z = Min_Z;
  if (p.z < Max_Z) p.z = Max_Z;
  object().set_world_position(p);
}

void CameraController::Go_to_Spaceman() {
  if (Spaceman) {
    const glm::vec3 a = Spaceman->world_position();
    glm::vec3 p = object().world_position();
    p.x = a.x;
    p.z = a.z - 3;  // unclamped; the next panning step brings it back inside
    object().set_world_position(p);
  }
  if (Click_Sound) Click_Sound->play();
}

void CameraController::reflect(Reflector<CameraController>& r) {
  using C = CameraController;
  r.field("Min_X", &C::Min_X).field("Max_X", &C::Max_X).field("Min_Z", &C::Min_Z).field("Max_Z", &C::Max_Z)
      .field("Spaceman", &C::Spaceman).field("Click_Sound", &C::Click_Sound)
      .property<float>(
          "Speed", [](const C& c) { return const_cast<C&>(c).Speed(); }, [](C& c, const float& v) { c.Speed() = v; });
  r.op("Go_to_Spaceman", &C::Go_to_Spaceman);
}

OB_REGISTER_COMPONENT(CameraController)

}  // namespace ob
