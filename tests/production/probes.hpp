#pragma once
// A stand-in for the takers that pickups send their named messages to.
#include "platform/reflect_json.hpp"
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

}  // namespace ob
