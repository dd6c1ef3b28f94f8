/*
 * Feeds the ledger at a fixed interval, and gives scene files and named messages access to both
 * helpers through `reflect` and registration.
 */
#include "raiders/stand_ins.hpp"

namespace ob {

void Stand_In_Producer::start() {
  // The delay and the interval are both `Every`, so nothing is delivered at the start.
  invoke_repeating(
      [this] {
        if (!GameController) return;
        if (Energy) GameController->Add_Energy(Energy);
        if (Crystal) GameController->Add_Deposit_Crystal_S(Crystal);
      },
      Every, Every);
}

void Stand_In_Producer::reflect(Reflector<Stand_In_Producer>& r) {
  r.field("GameController", &Stand_In_Producer::GameController)
      .field("Every", &Stand_In_Producer::Every)
      .field("Energy", &Stand_In_Producer::Energy)
      .field("Crystal", &Stand_In_Producer::Crystal);
}

void Stand_In_Probe::reflect(Reflector<Stand_In_Probe>& r) { r.op("Probe", &Stand_In_Probe::Probe); }

OB_REGISTER_COMPONENT(Stand_In_Probe)
OB_REGISTER_COMPONENT(Stand_In_Producer)

}  // namespace ob
