#pragma once
// A button that puts the camera rig at a fixed spot of the level.
#include "platform/audio.hpp"
#include "platform/scene.hpp"

namespace ob {

class Cam_miniButton_S final : public Component {
  OB_COMPONENT(Cam_miniButton_S)
 public:
  GameObject* Camera = nullptr;
  AudioSource* Click = nullptr;
  glm::vec3 Space_Position_S{0};

  void Move_Camera();
  static void reflect(Reflector<Cam_miniButton_S>& r);
};

}  // namespace ob
