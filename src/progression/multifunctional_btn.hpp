#pragma once
// A purchase panel shared by several shop elements: its two buttons reach the
// element that opened the panel last.
#include "platform/scene.hpp"

namespace ob {

class MultifunctionalBTN final : public Component {
  OB_COMPONENT(MultifunctionalBTN)
 public:
  GameObject* Sell_Zone = nullptr;

  void Buy();
  void voiFree();
  static void reflect(Reflector<MultifunctionalBTN>& r);
};

}  // namespace ob
