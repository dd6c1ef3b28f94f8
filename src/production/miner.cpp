/*
 * Runs a carrying loop driven by outside calls. Enabling the miner sends it towards toRock; a
 * Check_Data call then starts Dig while there is room, or unloads through Send_Rock_S. Dig itself
 * adds nothing: Rock_S grows through Add_Resource_S, and the routine polls that count before
 * heading for toBase.
 */
#include "production/miner.hpp"

namespace ob {

void Miner::on_enable() {
  Agent = object().get<NavAgent>();
  set_run(true);
  go_to(toRock);
}

void Miner::set_run(bool on) {
  if (Animator) Animator->set_bool("Run", on);
}

void Miner::go_to(GameObject* where) {
  Target = where;
  if (Agent && where) Agent->set_destination(where->world_position());
}

// The load decides, not the place: with Max_Rock_S at 5, a load of 4 digs and a load of 5 is
// banked.
void Miner::Check_Data() {
  if (Rock_S < Max_Rock_S)
    start_routine(Dig());
  else
    Send_Rock_S();
}

void Miner::Send_Rock_S() {
  go_to(toRock);
  if (Transfer_Sound) Transfer_Sound->play();
  for (GameObject* piece : Rock_S_inBackpack)
    if (piece) piece->set_active(false);
  if (GameController) {
    // Each flagged deposit receives the whole load.
    if (dig_Crystal_S) GameController->Add_Deposit_Crystal_S(Rock_S);
    if (dig_Asteroid_S) GameController->Add_Deposit_Meteorite(Rock_S);
    if (dig_Gold) GameController->Add_Deposit_Gold(Rock_S);
  }
  // Cleared only after the deposits above have read it; earlier, they would be credited with zero.
  Rock_S = 0;
}

// Digs in 2-second steps until a step ends with the load full.
Routine Miner::Dig() {
  // The count is checked only between waits: if the last rock arrives 0.5 seconds into a step, the
  // miner leaves 1.5 seconds later.
  do {
    set_run(false);
    co_await wait(2);
  } while (Rock_S < Max_Rock_S);
  set_run(true);
  go_to(toBase);
}

// The cap absorbs surplus calls. With Max_Rock_S at 5, the piece list needs six entries to show a
// full load.
void Miner::Add_Resource_S() {
  if (Rock_S < Max_Rock_S) ++Rock_S;
  // The piece at the new count's position; position 0 stands for an empty load.
  if (Rock_S >= 0 && Rock_S < static_cast<int>(Rock_S_inBackpack.size()) && Rock_S_inBackpack[Rock_S])
    Rock_S_inBackpack[Rock_S]->set_active(true);
}

void Miner::Play_Sound() {
  if (Dig_Sound) Dig_Sound->play();
}

void Miner::reflect(Reflector<Miner>& r) {
  r.field("Rock_S", &Miner::Rock_S).field("Animator", &Miner::Animator).field("Dig_Sound", &Miner::Dig_Sound)
      .field("Transfer_Sound", &Miner::Transfer_Sound).field("Target", &Miner::Target).field("toRock", &Miner::toRock)
      .field("toBase", &Miner::toBase).field("Rock_S_inBackpack", &Miner::Rock_S_inBackpack)
      .field("Max_Rock_S", &Miner::Max_Rock_S).field("GameController", &Miner::GameController)
      .field("dig_Crystal_S", &Miner::dig_Crystal_S).field("dig_Asteroid_S", &Miner::dig_Asteroid_S)
      .field("dig_Gold", &Miner::dig_Gold);
  r.op("Check_Data", &Miner::Check_Data).op("Add_Resource_S", &Miner::Add_Resource_S)
      .op("Play_Sound", &Miner::Play_Sound);
}

OB_REGISTER_COMPONENT(Miner)

}  // namespace ob
