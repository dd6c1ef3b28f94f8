/*
 * Keeps one count in the ledger's GUI_Check while the panel is enabled. Spaceman ignores taps
 * until that counter is back at zero, so several panels can overlap.
 */
#include "avatar/gui_check_controller.hpp"

namespace ob {

void GUICheckController::on_enable() {
  if (counted_ || !GameController) return;
  counted_ = GameController;
  ++counted_->GUI_Check;
}

void GUICheckController::on_disable() {
  if (!counted_) return;
  --counted_->GUI_Check;
  counted_ = nullptr;
}

void GUICheckController::reflect(Reflector<GUICheckController>& r) {
  r.field("GameController", &GUICheckController::GameController);
}

OB_REGISTER_COMPONENT(GUICheckController)

}  // namespace ob
