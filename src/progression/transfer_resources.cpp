/*
 * Moves resources and energy from the level's ledger into the ship and decides when the level is
 * passed. The five buttons share ship(), which works through a row of kLines, so a rule changed
 * there holds for every line. Opening the view reloads the shipped amounts from the store, and an
 * accepted press writes its amount back under a key for the level. After each press the passed
 * flag, the launch button and the completion panel follow from cargo_full().
 */
#include "progression/transfer_resources.hpp"

#include "core/run_stats.hpp"
#include "platform/store.hpp"

namespace ob {

namespace {
// Both the least a deposit must hold and the amount moved: with 99 in the deposit a press ships
// nothing.
constexpr int kPerPress = 100;
}

// One cargo line: where it takes from, what it has shipped and where that is kept.
struct Transfer_Resources::Line {
  // Pointers to members rather than values: a row names the fields, and ship() applies them to the
  // actual ledger and component.
  int GameController::*source;
  void (GameController::*remove)(int);
  int Transfer_Resources::*shipped;
  LevelKey key;
  int Transfer_Resources::*target;
  AnimationRig* Transfer_Resources::*button;
  Label* Transfer_Resources::*text;
};

using TR = Transfer_Resources;
using GC = GameController;
// The Transfer_ methods pick rows by position, so reordering these means changing their indices
// too. Energy alone is measured against Need_Energy.
const TR::Line TR::kLines[5] = {
    {&GC::D_Barrel_S, &GC::Multi_Remove_Barrel_S, &TR::Barrel_S_inShip, LevelKey::Barrel_S_inShip,
     &TR::Need_Total_Resurces, &TR::Barrel_S_Button, &TR::Barrel_S_inShip_Text},
    {&GC::D_Crystal_S, &GC::Remove_Multi_Crystal_S, &TR::Crystal_S_inShip, LevelKey::Crystal_S_inShip,
     &TR::Need_Total_Resurces, &TR::Crystal_S_Button, &TR::Crystal_S_inShip_Text},
    {&GC::D_Meteorite_S, &GC::Multi_Remove_D_Meteorite_S, &TR::Meteorit_S_inShip, LevelKey::Meteorit_S_inShip,
     &TR::Need_Total_Resurces, &TR::Meteorit_S_Button, &TR::Meteorit_S_inShip_Text},
    {&GC::D_Gold_S, &GC::Multi_Remove_Gold, &TR::Gold_S_inShip, LevelKey::Gold_S_inShip,
     &TR::Need_Total_Resurces, &TR::Gold_S_Button, &TR::Gold_S_inShip_Text},
    {&GC::Energy, &GC::Remove_Energy, &TR::Energy_inShip, LevelKey::Energy_inShip, &TR::Need_Energy,
     &TR::Energy_S_Button, &TR::Energy_inShip_Text},
};

int Transfer_Resources::level() const { return GameController ? GameController->Global_Level : 0; }

// ---- the view ---------------------------------------------------------------------------

void Transfer_Resources::Enable_Transfer() {
  if (Camera) Camera->set_active(true);
  if (Transfer_GUI) Transfer_GUI->set_active(true);
  Refresh_local_Data();
}

void Transfer_Resources::Disable_Transfer() {
  if (Transfer_GUI) Transfer_GUI->set_active(false);
  if (Camera) Camera->set_active(false);
}

// The store wins over whatever the fields held. Labels are redrawn in the same loop, and the
// launch button comes last because it needs all five amounts.
void Transfer_Resources::Refresh_local_Data() {
  SaveStore& s = world().store();
  for (const Line& line : kLines) {
    this->*line.shipped = s.get_int(level_key(line.key, level()));
    label(line);
  }
  loaded_ = true;
  show_launch();
}

// At least, not equal, since a line may end above its target. A target of 0 counts as full from
// the start.
bool Transfer_Resources::cargo_full() const {
  return Barrel_S_inShip >= Need_Total_Resurces && Crystal_S_inShip >= Need_Total_Resurces &&
         Meteorit_S_inShip >= Need_Total_Resurces && Gold_S_inShip >= Need_Total_Resurces &&
         Energy_inShip >= Need_Energy;
}

void Transfer_Resources::show_launch() {
  if (Launch_Button) Launch_Button->set_active(cargo_full());
}

void Transfer_Resources::label(const Line& line) {
  // The amount isn't capped, so an overshoot shows as it is, such as "300/250".
  if (Label* l = this->*line.text) l->text = std::to_string(this->*line.shipped) + "/" + std::to_string(this->*line.target);
}

// ---- shipping ---------------------------------------------------------------------------

void Transfer_Resources::Transfer_Barrel_S() { ship(kLines[0]); }
void Transfer_Resources::Transfer_Crystal_S() { ship(kLines[1]); }
void Transfer_Resources::Transfer_Meteorit_S() { ship(kLines[2]); }
void Transfer_Resources::Transfer_Gold_S() { ship(kLines[3]); }
void Transfer_Resources::Transfer_Energy() { ship(kLines[4]); }

// Handles a press from start to end: load if needed, ship or refuse, then update the flag and the
// panels.
void Transfer_Resources::ship(const Line& line) {
  if (!GameController) return;
  // A press before the view was opened must not write over what the store holds.
  if (!loaded_) Refresh_local_Data();
  // Read after the load and before the change. Taken earlier, a cargo already full in the store
  // would look as if this press had filled it.
  const bool was_full = cargo_full();
  int& shipped = this->*line.shipped;
  // The deposit, the cargo line and the passed flag commit together.
  SaveBatch batch(world().store());
  // Below the target, not "within it after the press": the last press may overshoot.
  if (GameController->*line.source >= kPerPress && shipped < this->*line.target) {
    (GameController->*line.remove)(kPerPress);
    // With a target of 250, three presses give 100, 200 and 300, and the fourth is refused. Since
    // shipped refers to the field itself, label() and cargo_full() see the new amount.
    shipped += kPerPress;
    // Feeds the cargo figure of the run summary, which adds all five lines together.
    if (RunStats* run = RunStats::of(world())) run->shipped += kPerPress;
    if (Transfer_Audio) Transfer_Audio->play();
    world().store().set_int(level_key(line.key, level()), shipped);
    label(line);
  } else {
    if (AnimationRig* rig = this->*line.button) rig->play("Transfer_Button_Error");
    if (Error) Error->play();
    // A full line is the reason given even when the deposit is short as well.
    say_refused(shipped >= this->*line.target);
  }
  // Has to run while the batch is still open, so that the flag is saved together with the shipment
  // that earned it.
  Check_Data();
  show_launch();
  // The level end shows once, when the last line fills; it takes the cargo panel's place.
  if (!was_full && cargo_full() && Completion_GUI) {
    // Closing the view also switches its camera off, so the completion panel appears without it.
    Disable_Transfer();
    Completion_GUI->set_active(true);
  }
}

void Transfer_Resources::say_refused(bool line_full) {
  if (!Refused_GUI) return;
  if (Refused_Text) Refused_Text->text = line_full ? Line_Full_Text : Not_Enough_Text;
  Refused_GUI->set_active(true);
  // Every refusal gets a new serial and its own routine; earlier routines keep running but no
  // longer match.
  start_routine(hide_refused(++refusals_));
}

Routine Transfer_Resources::hide_refused(int serial) {
  co_await wait(Refused_Seconds);
  // With 2 seconds and refusals at 0 and 1.5, the first routine wakes at 2, finds serial 1
  // outdated and leaves the notice up; the second hides it at 3.5.
  if (serial == refusals_ && Refused_GUI) Refused_GUI->set_active(false);
}

// Only ever sets the flag; a cargo that isn't full leaves the stored value as it was.
void Transfer_Resources::Check_Data() {
  if (cargo_full()) world().store().set_int(level_key(LevelKey::Global_Level_, level()), kDoneFlag);
}

// ---- level end --------------------------------------------------------------------------

void Transfer_Resources::toNext_Text() { start_routine(toNext_Text_Routine()); }

Routine Transfer_Resources::toNext_Text_Routine() {
  // Written before the wait, so the level counts as passed even if the scene is left during those
  // eight seconds.
  world().store().set_int(level_key(LevelKey::Global_Level_, level()), kDoneFlag);
  co_await wait(8);
  world().request_load("Level_Error");
}

// The shipped amounts are registered as fields, but values set that way last only until the first
// load from the store.
void Transfer_Resources::reflect(Reflector<Transfer_Resources>& r) {
  r.field("Error", &TR::Error).field("Barrel_S_Button", &TR::Barrel_S_Button)
      .field("Crystal_S_Button", &TR::Crystal_S_Button).field("Meteorit_S_Button", &TR::Meteorit_S_Button)
      .field("Gold_S_Button", &TR::Gold_S_Button).field("Energy_S_Button", &TR::Energy_S_Button)
      .field("GameController", &TR::GameController).field("Transfer_Audio", &TR::Transfer_Audio)
      .field("Camera", &TR::Camera).field("Need_Total_Resurces", &TR::Need_Total_Resurces)
      .field("Need_Energy", &TR::Need_Energy).field("Barrel_S_inShip", &TR::Barrel_S_inShip)
      .field("Crystal_S_inShip", &TR::Crystal_S_inShip).field("Meteorit_S_inShip", &TR::Meteorit_S_inShip)
      .field("Gold_S_inShip", &TR::Gold_S_inShip).field("Energy_inShip", &TR::Energy_inShip)
      .field("Barrel_S_inShip_Text", &TR::Barrel_S_inShip_Text)
      .field("Crystal_S_inShip_Text", &TR::Crystal_S_inShip_Text)
      .field("Meteorit_S_inShip_Text", &TR::Meteorit_S_inShip_Text)
      .field("Gold_S_inShip_Text", &TR::Gold_S_inShip_Text)
      .field("Energy_inShip_Text", &TR::Energy_inShip_Text)
      .field("Transfer_GUI", &TR::Transfer_GUI).field("Completion_GUI", &TR::Completion_GUI)
      .field("Launch_Button", &TR::Launch_Button).field("Refused_GUI", &TR::Refused_GUI)
      .field("Refused_Text", &TR::Refused_Text).field("Not_Enough_Text", &TR::Not_Enough_Text)
      .field("Line_Full_Text", &TR::Line_Full_Text).field("Refused_Seconds", &TR::Refused_Seconds);
  r.op("Enable_Transfer", &TR::Enable_Transfer).op("Disable_Transfer", &TR::Disable_Transfer)
      .op("Transfer_Barrel_S", &TR::Transfer_Barrel_S).op("Transfer_Crystal_S", &TR::Transfer_Crystal_S)
      .op("Transfer_Meteorit_S", &TR::Transfer_Meteorit_S).op("Transfer_Gold_S", &TR::Transfer_Gold_S)
      .op("Transfer_Energy", &TR::Transfer_Energy).op("toNext_Text", &TR::toNext_Text);
}

OB_REGISTER_COMPONENT(Transfer_Resources)

}  // namespace ob
