#pragma once
// A trigger volume that sends a configured named message to a thief entering it
// (the raider's "Step_2" at the base, "Step_3" at the way out).
#include "platform/scene.hpp"

#include <string>

namespace ob {

class Modul_Sphere final : public Component {
  OB_COMPONENT(Modul_Sphere)
 public:
  std::string Message;

  void on_trigger_enter(GameObject& other) override;

  static void reflect(Reflector<Modul_Sphere>& r);
};

}  // namespace ob
