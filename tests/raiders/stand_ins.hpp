#pragma once
// Small stand-ins for what the raiders meet in a level and no single game
// component provides: a producer that keeps the ledger supplied and a probe
// for named messages. Pickups, their pools and dead bodies are the real ones.
#include "core/game_controller.hpp"
#include "platform/scene.hpp"

namespace ob {

// Production stand-in: energy and crystals into the ledger every `Every` seconds.
class Stand_In_Producer final : public Component {
  OB_COMPONENT(Stand_In_Producer)
 public:
  ob::GameController* GameController = nullptr;
  float Every = 60;
  int Energy = 0;
  int Crystal = 0;
  void start() override;
  static void reflect(Reflector<Stand_In_Producer>& r);
};

// Counts the named messages "Probe" it receives.
class Stand_In_Probe final : public Component {
  OB_COMPONENT(Stand_In_Probe)
 public:
  int received = 0;
  void Probe() { ++received; }
  static void reflect(Reflector<Stand_In_Probe>& r);
};

}  // namespace ob
