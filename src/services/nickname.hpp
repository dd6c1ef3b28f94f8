#pragma once
// Shows the stored nickname on the label of its own object.
#include "platform/scene.hpp"

namespace ob {

class Nickname final : public Component {
  OB_COMPONENT(Nickname)
 public:
  void start() override;

  static void reflect(Reflector<Nickname>& r);
};

}  // namespace ob
