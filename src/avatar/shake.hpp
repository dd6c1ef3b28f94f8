#pragma once
// Jitters an object around its rest position for a set time.
#include "platform/scene.hpp"

namespace ob {

class Shake final : public Component {
  OB_COMPONENT(Shake)
 public:
  GameObject* camTransform = nullptr;
  float shakeDuration = 0;
  float shakeAmount = 0.7f;
  float decreaseFactor = 1;

  void awake() override;
  void on_enable() override;
  void update() override;
  glm::vec3 rest_position() const { return originalPos; }
  static void reflect(Reflector<Shake>& r);

 private:
  glm::vec3 originalPos{0};
};

}  // namespace ob
