#pragma once
// An advertising button: disabled with a countdown during the advertising
// pause, "+2" otherwise.
#include "platform/scene.hpp"

namespace ob {

class AdsController;
class Button;
class Label;

class Watch_Ads_BTN final : public Component {
  OB_COMPONENT(Watch_Ads_BTN)
 public:
  Label* local_Text = nullptr;
  Button* local_Button = nullptr;
  ob::AdsController* AdsController = nullptr;  // the display reads only the shared pause
  GameObject* Image = nullptr;  // shown while advertisements are available

  void update() override;

  static void reflect(Reflector<Watch_Ads_BTN>& r);
};

}  // namespace ob
