#pragma once
// The production overview, on its panel: for each resource and for energy,
// what the machines standing bring in per minute, which of them stand idle and
// why (no oil, no energy), and about how long the ship takes to fill at that
// rate. The machines' rates come from the scene (the level designer's numbers
// for each machine); what stands and what waits is read from the ledger.
#include "core/game_controller.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

#include <string>
#include <vector>

namespace ob {

class Production_Overview final : public Component {
  OB_COMPONENT(Production_Overview)
 public:
  ob::GameController* GameController = nullptr;
  // One entry per machine, in parallel lists: the machine, what it brings in
  // (0-3 a resource, 4 energy), how much per minute while it works, what it
  // burns per cycle (0 nothing, 1 oil, 2 energy) and how much.
  std::vector<GameObject*> Machine_S;
  std::vector<int> Kind_S;
  std::vector<float> Per_Minute_S;
  std::vector<int> Burns_S;
  std::vector<int> Burn_Amount_S;
  std::vector<Label*> Rate_Text_S;  // per kind: "+12 / min"
  std::vector<Label*> Idle_Text_S;  // per kind: "2 idle: no oil"
  Label* Ship_Text = nullptr;
  int Need_Total_Resurces = 0;      // the ship's targets (as its cargo view has them)
  int Need_Energy = 0;
  // The panel's words.
  std::string Per_Minute_Word;      // " / min"
  std::string Idle_Word;            // " idle: "
  std::string No_Oil_Text, No_Energy_Text, None_Text;
  std::string Ship_Full_Text;       // the ship is loaded
  std::string Ship_Time_Before, Ship_Time_After;  // "The ship fills in about " N " min"
  std::string Ship_Never_Text;      // a line with no production and a way to go

  void update() override;
  static void reflect(Reflector<Production_Overview>& r);
};

}  // namespace ob
