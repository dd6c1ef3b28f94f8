#pragma once
// An advertising button: disabled with a countdown during the advertising
// pause, "Watch ads" otherwise.
#include "platform/scene.hpp"

namespace ob {

class AdsController;
class Button;
class Label;

class WatchAdsButton final : public Component {
  OB_COMPONENT(WatchAdsButton)
 public:
  Label* local_Text = nullptr;
  Button* local_Button = nullptr;
  ob::AdsController* AdsController = nullptr;  // the display reads only the shared pause

  void update() override;

  static void reflect(Reflector<WatchAdsButton>& r);
};

}  // namespace ob
