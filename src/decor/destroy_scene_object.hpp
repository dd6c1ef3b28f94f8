#pragma once
// Removes its object a set time after it first runs.
#include "platform/scene.hpp"

namespace ob {

class Destroy_sceneObject final : public Component {
  OB_COMPONENT(Destroy_sceneObject)
 public:
  float Destroy_Time = 0;

  void start() override;
  static void reflect(Reflector<Destroy_sceneObject>& r);
};

}  // namespace ob
