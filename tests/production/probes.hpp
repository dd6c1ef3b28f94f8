#pragma once
// Stand-ins for the components of other parts of the game that the machines
// and pickups talk to: a thief's hands, a thief spawner, a drill's spinner.
#include "platform/reflect.hpp"
#include "platform/scene.hpp"

#include <string>
#include <vector>

namespace ob {

// Records the named messages that pickups send to their takers.
class Taker_Probe final : public Component {
  OB_COMPONENT(Taker_Probe)
 public:
  std::vector<std::string> received;
  void Add_Barell() { received.push_back("Add_Barell"); }
  void Add_Crystal() { received.push_back("Add_Crystal"); }
  void Add_Gold_S() { received.push_back("Add_Gold_S"); }
  void Add_Asteroid_S() { received.push_back("Add_Asteroid_S"); }
  static void reflect(Reflector<Taker_Probe>& r) {
    r.op("Add_Barell", &Taker_Probe::Add_Barell).op("Add_Crystal", &Taker_Probe::Add_Crystal)
        .op("Add_Gold_S", &Taker_Probe::Add_Gold_S).op("Add_Asteroid_S", &Taker_Probe::Add_Asteroid_S);
  }
};

// A thief spawner as the oil field sees it: one operation, Enable_Thief.
class Thief_Spawner_Probe final : public Component {
  OB_COMPONENT(Thief_Spawner_Probe)
 public:
  int enabled = 0;
  double at = -1;
  void Enable_Thief() {
    ++enabled;
    at = time().time;
  }
  static void reflect(Reflector<Thief_Spawner_Probe>& r) { r.op("Enable_Thief", &Thief_Spawner_Probe::Enable_Thief); }
};

// A spinner as the drillers see it: its spin rate Z, in degrees per second.
class Spinner_Probe final : public Component {
  OB_COMPONENT(Spinner_Probe)
 public:
  float Z = 12345;
  int X = 0;  // not a number field of the kind a driller writes
  static void reflect(Reflector<Spinner_Probe>& r) { r.field("Z", &Spinner_Probe::Z).field("X", &Spinner_Probe::X); }
};

}  // namespace ob
