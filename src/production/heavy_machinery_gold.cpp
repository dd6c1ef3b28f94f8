#include "production/heavy_machinery_gold.hpp"

#include "production/heavy_machinery_cycle.hpp"

namespace ob {

namespace {
constexpr const char* kGoldCountPrefix = "1 / ";
}  // namespace

// The first cycle waits for space too: a machine bought while all its rocks are
// in play would otherwise pay its oil for nothing.
void HeavyMachineryGold::start() {
  start_restarting([this] { return paid_ ? Start_Processing() : Check_Space(); });
}

Routine HeavyMachineryGold::Start_Processing() { return heavy_start_processing(*this, kGoldCountPrefix, paid_); }
Routine HeavyMachineryGold::Check_Space() { return heavy_check_space(*this, kGoldCountPrefix, paid_); }

void HeavyMachineryGold::reflect(Reflector<HeavyMachineryGold>& r) {
  r.field("Spawn_Time_Text", &HeavyMachineryGold::Spawn_Time_Text).field("Animator", &HeavyMachineryGold::Animator)
      .field("Spawn_Time", &HeavyMachineryGold::Spawn_Time).field("GameController", &HeavyMachineryGold::GameController)
      .field("Oil_Nedded", &HeavyMachineryGold::Oil_Nedded).field("Need_Oil_Text", &HeavyMachineryGold::Need_Oil_Text)
      .field("Working_Box", &HeavyMachineryGold::Working_Box).field("Need_Oil", &HeavyMachineryGold::Need_Oil)
      .field("Rock_S", &HeavyMachineryGold::Rock_S);
}

OB_REGISTER_COMPONENT(HeavyMachineryGold)

}  // namespace ob
