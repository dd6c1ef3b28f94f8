#pragma once
// Switches another object off every time its own object becomes active.
#include "platform/scene.hpp"

namespace ob {

class Disable_inStart final : public Component {
  OB_COMPONENT(Disable_inStart)
 public:
  GameObject* Object_S = nullptr;

  void on_enable() override;
  static void reflect(Reflector<Disable_inStart>& r);
};

}  // namespace ob
