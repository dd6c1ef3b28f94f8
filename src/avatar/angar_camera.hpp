#pragma once
// An orbit camera: drags with the primary pointer button turn it around its
// target, the scroll wheel zooms.
#include "platform/scene.hpp"

namespace ob {

class AngarCamera : public Component {
  OB_COMPONENT(AngarCamera)
 public:
  GameObject* target = nullptr;
  float xSpeed = 120;
  float ySpeed = 120;
  float yMinLimit = -20;
  float yMaxLimit = 80;
  float distanceMin = 0.5f;
  float distanceMax = 15;

  void start() override;
  // The pointer-button check; an orbit camera of its own kind may replace it.
  void update() override;
  void late_update() override;

  // Wraps once by a full turn, then clamps.
  static float ClampAngle(float angle, float min, float max);

  float current_distance() const { return distance; }
  float yaw() const { return x; }
  float pitch() const { return y; }
  bool rotating() const { return IsInRotationMode; }
  static void reflect(Reflector<AngarCamera>& r);

 protected:
  bool IsInRotationMode = false;

 private:
  float distance = 5;
  float x = 0;
  float y = 0;
};

}  // namespace ob
