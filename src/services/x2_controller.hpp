#pragma once
// The boost indicator: whether the double-yield boost runs and how long it
// has left.
#include "platform/scene.hpp"

namespace ob {

class GameController;
class Label;

class x2Controller final : public Component {
  OB_COMPONENT(x2Controller)
 public:
  Label* Actively_Text = nullptr;
  Label* Timer_Text = nullptr;
  ob::GameController* GameController = nullptr;  // the display reads only the shared boost timer

  void update() override;

  static void reflect(Reflector<x2Controller>& r);
};

}  // namespace ob
