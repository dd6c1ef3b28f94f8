#pragma once
// The station: standing inside its trigger volume banks the carried load
// through the ledger's transfer routine.
#include "core/game_controller.hpp"
#include "platform/scene.hpp"

#include <string>

namespace ob {

class SpaceStation final : public Component {
  OB_COMPONENT(SpaceStation)
 public:
  std::string cursorNull;
  std::string cursorHand;
  ob::GameController* GameController = nullptr;

  void on_trigger_enter(GameObject& other) override;
  void on_trigger_exit(GameObject& other) override;
  void on_pointer_enter() override;
  void on_pointer_exit() override;
  static void reflect(Reflector<SpaceStation>& r);
};

}  // namespace ob
