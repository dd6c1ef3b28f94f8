#include "core/speed_controller.hpp"

#include "platform/texts.hpp"

namespace ob {

// Every scene with a speed button starts at normal speed, whatever the last one left.
void SpeedController::start() { set_scale(1.f, ui_text("SPEED x1")); }

void SpeedController::Double_the_Time() {
  if (world().process().time_scale == kFast)
    set_scale(1.f, ui_text("SPEED x1"));
  else
    set_scale(kFast, ui_text("SPEED x2"));
}

void SpeedController::set_scale(float scale, const char* text) {
  world().process().time_scale = scale;
  if (Speed_Text) Speed_Text->text = text;
}

void SpeedController::reflect(Reflector<SpeedController>& r) {
  r.field("Speed_Text", &SpeedController::Speed_Text).op("Double_the_Time", &SpeedController::Double_the_Time);
}

OB_REGISTER_COMPONENT(SpeedController)

}  // namespace ob
