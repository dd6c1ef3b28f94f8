#pragma once
// The level's camera rig: panned by the on-screen joystick inside a rectangle,
// or placed next to the astronaut by a button. It never follows on its own.
#include "platform/audio.hpp"
#include "platform/scene.hpp"

namespace ob {

class CameraController final : public Component {
  OB_COMPONENT(CameraController)
 public:
  float Min_X = 0;
  float Max_X = 0;
  float Min_Z = 0;  // the upper bound of z
  float Max_Z = 0;  // the lower bound of z
  GameObject* Spaceman = nullptr;
  AudioSource* Click_Sound = nullptr;

  // The process-wide panning speed, world units per frame at full deflection.
  float& Speed();

  void awake() override;
  void update() override;
  void Go_to_Spaceman();
  static void reflect(Reflector<CameraController>& r);

 private:
  float xAxisValue = 0;
  float zAxisValue = 0;
};

}  // namespace ob
