#pragma once
// A ship that climbs and drifts away in game time, one unit per second on
// each axis, without turning.
#include "platform/scene.hpp"

namespace ob {

class SpaceShip final : public Component {
  OB_COMPONENT(SpaceShip)
 public:
  void update() override;
  static void reflect(Reflector<SpaceShip>&) {}
};

}  // namespace ob
