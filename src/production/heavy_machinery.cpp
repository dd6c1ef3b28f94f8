#include "production/heavy_machinery.hpp"

#include "production/heavy_machinery_cycle.hpp"

namespace ob {

namespace {
constexpr const char* kCountPrefix = "2 / ";
}  // namespace

// The first cycle waits for space too: a machine bought while all its rocks are
// in play would otherwise pay its oil for nothing.
void HeavyMachinery::start() {
  start_restarting([this] { return paid_ ? Start_Processing() : Check_Space(); });
}

Routine HeavyMachinery::Start_Processing() { return heavy_start_processing(*this, kCountPrefix, paid_); }
Routine HeavyMachinery::Check_Space() { return heavy_check_space(*this, kCountPrefix, paid_); }

void HeavyMachinery::reflect(Reflector<HeavyMachinery>& r) {
  r.field("Spawn_Time_Text", &HeavyMachinery::Spawn_Time_Text).field("Animator", &HeavyMachinery::Animator)
      .field("Spawn_Time", &HeavyMachinery::Spawn_Time).field("GameController", &HeavyMachinery::GameController)
      .field("Oil_Nedded", &HeavyMachinery::Oil_Nedded).field("Need_Oil_Text", &HeavyMachinery::Need_Oil_Text)
      .field("Working_Box", &HeavyMachinery::Working_Box).field("Need_Oil", &HeavyMachinery::Need_Oil)
      .field("Rock_S", &HeavyMachinery::Rock_S);
}

OB_REGISTER_COMPONENT(HeavyMachinery)

}  // namespace ob
