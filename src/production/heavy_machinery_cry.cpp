#include "production/heavy_machinery_cry.hpp"

#include "production/heavy_machinery_cycle.hpp"

namespace ob {

namespace {
constexpr const char* kCryCountPrefix = "1 / ";
}  // namespace

// The first cycle waits for space too: a machine bought while all its rocks are
// in play would otherwise pay its oil for nothing.
void HeavyMachineryCry::start() {
  start_restarting([this] { return paid_ ? Start_Processing() : Check_Space(); });
}

Routine HeavyMachineryCry::Start_Processing() { return heavy_start_processing(*this, kCryCountPrefix, paid_); }
Routine HeavyMachineryCry::Check_Space() { return heavy_check_space(*this, kCryCountPrefix, paid_); }

void HeavyMachineryCry::reflect(Reflector<HeavyMachineryCry>& r) {
  r.field("Spawn_Time_Text", &HeavyMachineryCry::Spawn_Time_Text).field("Animator", &HeavyMachineryCry::Animator)
      .field("Spawn_Time", &HeavyMachineryCry::Spawn_Time).field("GameController", &HeavyMachineryCry::GameController)
      .field("Oil_Nedded", &HeavyMachineryCry::Oil_Nedded).field("Need_Oil_Text", &HeavyMachineryCry::Need_Oil_Text)
      .field("Working_Box", &HeavyMachineryCry::Working_Box).field("Need_Oil", &HeavyMachineryCry::Need_Oil)
      .field("Rock_S", &HeavyMachineryCry::Rock_S);
}

OB_REGISTER_COMPONENT(HeavyMachineryCry)

}  // namespace ob
