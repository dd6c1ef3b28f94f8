#pragma once
// Small stand-ins for the pieces of other subsystems that the raiders meet in
// a level: a loose pickup and its pool, a self-removing dead body, a producer
// that keeps the ledger supplied. Each does only what the raiders rely on.
#include "core/game_controller.hpp"
#include "platform/scene.hpp"

#include <string>
#include <vector>

namespace ob {

class Stand_In_Pool;

// A loose pickup: an entering thief of its kind takes it (it leaves play, the
// thief hears "Add_Barell"); once out of play it waits in its pool.
class Stand_In_Pickup final : public Component {
  OB_COMPONENT(Stand_In_Pickup)
 public:
  std::string Thief_Tag = "Thief";
  Stand_In_Pool* Pool = nullptr;
  void on_trigger_enter(GameObject& other) override;
  void on_disable() override;
  static void reflect(Reflector<Stand_In_Pickup>& r);
};

// Brings a random pooled pickup back every `Every` seconds.
class Stand_In_Pool final : public Component {
  OB_COMPONENT(Stand_In_Pool)
 public:
  float Every = 10;
  std::vector<GameObject*> Pool_S;
  void start() override;
  static void reflect(Reflector<Stand_In_Pool>& r);
};

// Removes its object `Destroy_Time` seconds after it first runs (a dead body).
class Stand_In_Lifetime final : public Component {
  OB_COMPONENT(Stand_In_Lifetime)
 public:
  float Destroy_Time = 5;
  void start() override;
  static void reflect(Reflector<Stand_In_Lifetime>& r);
};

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
