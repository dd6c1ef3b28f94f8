#pragma once
// An advertising button: disabled with a countdown during the advertising
// pause, "+3 Min" otherwise.
#include "platform/scene.hpp"

namespace ob {

class AdsController;
class Button;
class Label;

class x2Button final : public Component {
  OB_COMPONENT(x2Button)
 public:
  Label* local_Text = nullptr;
  Button* local_Button = nullptr;
  ob::AdsController* AdsController = nullptr;  // the display reads only the shared pause

  void update() override;

  static void reflect(Reflector<x2Button>& r);
};

}  // namespace ob
