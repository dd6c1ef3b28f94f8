#pragma once
// The game-speed button: normal speed or a time scale of 1.5 ("SPEED x2").
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace ob {

class SpeedController final : public Component {
  OB_COMPONENT(SpeedController)
 public:
  static constexpr float kFast = 1.5f;

  Label* Speed_Text = nullptr;

  void start() override;
  void Double_the_Time();

  static void reflect(Reflector<SpeedController>& r);

 private:
  void set_scale(float scale, const char* text);
};

}  // namespace ob
