/*
 * Moves the referenced camera object to a stored world position in one step and plays a click.
 */
#include "avatar/cam_mini_button_s.hpp"

namespace ob {

void Cam_miniButton_S::Move_Camera() {
  // Each reference is checked separately, so a null one skips only its own effect.
  if (Camera) Camera->set_world_position(Space_Position_S);
  if (Click) Click->play();
}

void Cam_miniButton_S::reflect(Reflector<Cam_miniButton_S>& r) {
  r.field("Camera", &Cam_miniButton_S::Camera).field("Click", &Cam_miniButton_S::Click)
      .field("Space_Position_S", &Cam_miniButton_S::Space_Position_S);
  r.op("Move_Camera", &Cam_miniButton_S::Move_Camera);
}

OB_REGISTER_COMPONENT(Cam_miniButton_S)

}  // namespace ob
