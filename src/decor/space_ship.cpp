#include "decor/space_ship.hpp"

namespace ob {

// World axes, whatever way the ship faces.
void SpaceShip::update() {
  const float dt = time().delta;
  object().translate(glm::vec3(0, 1, 0) * dt);
  object().translate(glm::vec3(0, 0, -1) * dt);
}

OB_REGISTER_COMPONENT(SpaceShip)

}  // namespace ob
