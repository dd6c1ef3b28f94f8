#pragma once
// An object that removes itself 3.5 seconds after each time it becomes active.
#include "platform/scene.hpp"

namespace ob {

class Gate_1 final : public Component {
  OB_COMPONENT(Gate_1)
 public:
  void on_enable() override;
  static void reflect(Reflector<Gate_1>&) {}
};

}  // namespace ob
