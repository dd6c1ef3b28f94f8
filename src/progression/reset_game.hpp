#pragma once
// Buttons that wipe all saved data or go back to the main menu.
#include "platform/scene.hpp"

namespace ob {

class Reset_Game final : public Component {
  OB_COMPONENT(Reset_Game)
 public:
  void to_Reset_Game();
  void to_Main_Menu();
  static void reflect(Reflector<Reset_Game>& r);
};

}  // namespace ob
