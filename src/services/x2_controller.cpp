/*
 * Redraws both labels on each update from the boost timer held in process-wide state; it only
 * reads the timer and never counts it down.
 */
#include "services/x2_controller.hpp"

#include "platform/texts.hpp"

#include "core/game_controller.hpp"
#include "core/resource_kind.hpp"
#include "platform/ui.hpp"
#include "services/ad_pause.hpp"

namespace ob {

namespace {
constexpr Color kActiveColour{0.f, 1.f, 48.f / 255.f, 1.f};
constexpr Color kWhite{1.f, 1.f, 1.f, 1.f};
}  // namespace

void x2Controller::update() {
  const float x2 = world().process().get<BoostTimer>().X2;
  // Zero or less counts as expired, so both labels switch to their inactive form in the same
  // update.
  const bool on = x2 > 0;
  if (Actively_Text) {
    Actively_Text->text = on ? ui_text("Actively") : ui_text("Not Active");
    Actively_Text->color = on ? kActiveColour : kWhite;
  }
  if (Timer_Text) Timer_Text->text = on ? countdown_text(x2) : "0 : 0";
}

void x2Controller::reflect(Reflector<x2Controller>& r) {
  using C = x2Controller;
  // GameController is bound here although update takes its time from BoostTimer alone.
  r.field("Actively_Text", &C::Actively_Text).field("Timer_Text", &C::Timer_Text)
      .field("GameController", &C::GameController);
}

OB_REGISTER_COMPONENT(x2Controller)

}  // namespace ob
