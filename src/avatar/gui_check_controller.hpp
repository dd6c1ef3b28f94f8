#pragma once
// Marks an overlay panel: while it is shown, taps on the world are ignored.
#include "core/game_controller.hpp"
#include "platform/scene.hpp"

namespace ob {

class GUICheckController final : public Component {
  OB_COMPONENT(GUICheckController)
 public:
  ob::GameController* GameController = nullptr;

  void on_enable() override;
  void on_disable() override;
  static void reflect(Reflector<GUICheckController>& r);

 private:
  // The ledger that was raised, so the lowering always matches it.
  ob::GameController* counted_ = nullptr;
};

}  // namespace ob
