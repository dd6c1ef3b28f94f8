/*
 * Keeps a level's resource counters in step between memory, the save store and the on-screen
 * labels. Units begin as carried loads, held in memory, and the station routine moves them one at
 * a time into deposits, which go to the store whenever a method here changes them. Additions to
 * deposits and energy pass through the boost, removals do not. start() has to come first, since it
 * replaces deposits and energy with the stored values. Shop errors share a single banner, guarded
 * by a flag that a two-second routine clears.
 */
#include "core/game_controller.hpp"

#include "platform/texts.hpp"

#include "core/resource_kind.hpp"
#include "platform/engine.hpp"
#include "platform/store.hpp"
#include "platform/ui.hpp"

namespace ob {

// Returns a reference into process state, not a member, so writing through it changes the timer
// for every controller in the process, and a scene load does not reset it.
float& GameController::X2() { return world().process().get<BoostTimer>().X2; }

// ---- level start and the boost ---------------------------------------------------------

void GameController::start() {
  // A world may have no engine, as in tests, and then the screen and cursor setup is skipped while
  // the ledger still loads.
  if (Engine* e = world().engine()) {
    e->screen_never_sleeps = true;
    e->ui().set_cursor(cursorNull, {0, 0});
  }
  // Global_Level must hold its final value by now, because it selects the keys. Whatever the scene
  // gave these five fields is overwritten; the carried counts are left as they are.
  SaveStore& s = world().store();
  D_Barrel_S = s.get_int(level_key(LevelKey::D_Barrel_S, Global_Level));
  D_Crystal_S = s.get_int(level_key(LevelKey::D_Crystal_S, Global_Level));
  D_Meteorite_S = s.get_int(level_key(LevelKey::D_Meteorite_S, Global_Level));
  D_Gold_S = s.get_int(level_key(LevelKey::D_Gold_S, Global_Level));
  Energy = s.get_int(level_key(LevelKey::Energy, Global_Level));
  Refresh_Deposit_S();
  // Remembers the clip once, so later transfers play this one even if the source's clip is
  // changed. Without a source, Transfer_Clip keeps its own value.
  if (Transfer_Audio) Transfer_Clip = Transfer_Audio->clip;
}

void GameController::update() {
  // With 0.01 s left and a frame of 0.016 s the timer ends at -0.006; the next frame fails the
  // test, so it stays there and the boost reads as off.
  float& x2 = X2();
  // Never reset to 0: it may end a fraction of a frame below, and every test is > 0.
  if (x2 > 0) x2 -= time().delta;
}

// The timer is read at the moment of the call: 3 becomes 6 while time is left and stays 3
// afterwards. Callers pass the plain amount and must not double it themselves.
int GameController::boosted(int i) { return X2() > 0 ? i << 1 : i; }

namespace {
// Counters are 32-bit and wrap at the limits. Stored values are used unchanged, so a deposit
// next to the limit is possible and must not make the arithmetic undefined.
int wrapping_add(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
// Unsigned arithmetic wraps by definition where signed overflow is undefined: -2147483648 minus 1
// gives 2147483647. Ordinary results are unaffected, so 2 minus 5 is still -3.
int wrapping_sub(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
}  // namespace

// ---- deposits and energy ----------------------------------------------------------------

void GameController::persist(LevelKey key, int value, Label* label) {
  // The store is written even when no label is attached. The caller updates the member first and
  // passes the new total, not the difference.
  world().store().set_int(level_key(key, Global_Level), value);
  if (label) label->text = std::to_string(value);
}

// The four deposit adders follow one pattern: boost the amount, add it, then save and show the
// total. With the boost on, a deposit of 40 given 5 is stored as 50.
void GameController::Add_Deposit_D_Barrel_S(int i) {
  D_Barrel_S = wrapping_add(D_Barrel_S, boosted(i));
  persist(LevelKey::D_Barrel_S, D_Barrel_S, D_Barrel_S_Text);
}
void GameController::Add_Deposit_Crystal_S(int i) {
  D_Crystal_S = wrapping_add(D_Crystal_S, boosted(i));
  persist(LevelKey::D_Crystal_S, D_Crystal_S, D_Crystal_S_Text);
}
void GameController::Add_Deposit_Meteorite(int i) {
  D_Meteorite_S = wrapping_add(D_Meteorite_S, boosted(i));
  persist(LevelKey::D_Meteorite_S, D_Meteorite_S, D_Meteorite_S_Text);
}
void GameController::Add_Deposit_Gold(int i) {
  D_Gold_S = wrapping_add(D_Gold_S, boosted(i));
  persist(LevelKey::D_Gold_S, D_Gold_S, D_Gold_S_Text);
}
// The removers take the exact amount, since a price is not doubled by the boost. They do not
// compare it with the balance, so the caller checks first: 5 minus 8 would be stored as -3.
void GameController::Multi_Remove_Barrel_S(int i) {
  D_Barrel_S = wrapping_sub(D_Barrel_S, i);
  persist(LevelKey::D_Barrel_S, D_Barrel_S, D_Barrel_S_Text);
}
void GameController::Remove_Multi_Crystal_S(int i) {
  D_Crystal_S = wrapping_sub(D_Crystal_S, i);
  persist(LevelKey::D_Crystal_S, D_Crystal_S, D_Crystal_S_Text);
}
void GameController::Multi_Remove_D_Meteorite_S(int i) {
  D_Meteorite_S = wrapping_sub(D_Meteorite_S, i);
  persist(LevelKey::D_Meteorite_S, D_Meteorite_S, D_Meteorite_S_Text);
}
void GameController::Multi_Remove_Gold(int i) {
  D_Gold_S = wrapping_sub(D_Gold_S, i);
  persist(LevelKey::D_Gold_S, D_Gold_S, D_Gold_S_Text);
}
// Energy is boosted and saved like a deposit, but it has no carried load and takes no part in the
// station transfer.
void GameController::Add_Energy(int i_Energy) {
  Energy = wrapping_add(Energy, boosted(i_Energy));
  persist(LevelKey::Energy, Energy, Energy_Text);
}
void GameController::Remove_Energy(int i_Energy) {
  Energy = wrapping_sub(Energy, i_Energy);
  persist(LevelKey::Energy, Energy, Energy_Text);
}

// For code that has changed the public deposit fields directly, which by itself reaches neither
// the store nor the labels. Energy is not written here; its own add and remove methods save it.
void GameController::Save_Data_Post_Buy() {
  persist(LevelKey::D_Barrel_S, D_Barrel_S, D_Barrel_S_Text);
  persist(LevelKey::D_Crystal_S, D_Crystal_S, D_Crystal_S_Text);
  persist(LevelKey::D_Meteorite_S, D_Meteorite_S, D_Meteorite_S_Text);
  persist(LevelKey::D_Gold_S, D_Gold_S, D_Gold_S_Text);
}

// Touches labels only and writes nothing to the store, so start() can call it right after reading.
// The carried-load labels are not refreshed here.
void GameController::Refresh_Deposit_S() {
  if (D_Barrel_S_Text) D_Barrel_S_Text->text = std::to_string(D_Barrel_S);
  if (D_Crystal_S_Text) D_Crystal_S_Text->text = std::to_string(D_Crystal_S);
  if (D_Meteorite_S_Text) D_Meteorite_S_Text->text = std::to_string(D_Meteorite_S);
  if (D_Gold_S_Text) D_Gold_S_Text->text = std::to_string(D_Gold_S);
  if (Energy_Text) Energy_Text->text = std::to_string(Energy);
}

// ---- carried loads ------------------------------------------------------------------------

// Shows or hides the visual of the unit at index `count - 1` (add) or `count` (remove).
void GameController::carry_changed(int count, const char* suffix, Label* label, std::vector<GameObject*>& visuals,
                                   bool shown) {
  if (label) label->text = std::to_string(count) + suffix;
  // Both directions expect the count after the change. Going from 2 to 3 shows index 2, and going
  // back from 3 to 2 hides index 2. The 64-bit type keeps the subtraction defined even for the
  // lowest int, which the wrapping barrel count can reach.
  const int64_t index = shown ? int64_t{count} - 1 : count;
  // A count beyond the list, or an empty slot in it, changes the label alone.
  if (index >= 0 && index < static_cast<int64_t>(visuals.size()) && visuals[index]) visuals[index]->set_active(shown);
}

// Feedback for a refused pickup: the count, label and visuals stay as they were.
void GameController::spark(AnimationRig* rig) {
  if (rig) rig->play("Image_Red_Spark");
}

void GameController::Add_Barrel_S() {
  Barrel_S = wrapping_add(Barrel_S, 1);  // the barrel pickup tests the limit before calling
  carry_changed(Barrel_S, " / 10", Barrel_S_Text, All_Spaceman_Barell_S, true);
}
void GameController::Add_Crystal_S() {
  // At 14 the unit is accepted and makes 15; at 15 it is refused. The limit is also spelled out in
  // the label suffix here and in Remove_Crystal_S, so a new limit has to change all three.
  if (Crystal_S > 14) return spark(Crystal_S_Red_Anim);
  ++Crystal_S;
  carry_changed(Crystal_S, " / 15", Crystal_S_Text, All_Spaceman_Crystal_S, true);
}
void GameController::Add_Meteorite() {
  // Same scheme with a limit of 20, so the last accepted unit arrives at a count of 19.
  if (Meteorite_S > 19) return spark(Meteorite_S_Red_Anim);
  ++Meteorite_S;
  carry_changed(Meteorite_S, " / 20", Meteorite_S_Text, All_Spaceman_Meteorite_S, true);
}
void GameController::Add_Gold() {
  if (Gold_S > 14) return spark(Gold_S_Red_Anim);
  ++Gold_S;
  carry_changed(Gold_S, " / 15", Gold_S_Text, All_Spaceman_Gold_S, true);
}
// Despite the name, the Remove methods for carried loads do not lower the count. bank_one() has
// already done that, and they just redraw the label and hide the visual of the unit that left.
void GameController::Remove_Barrel_S() { carry_changed(Barrel_S, " / 10", Barrel_S_Text, All_Spaceman_Barell_S, false); }
void GameController::Remove_Crystal_S() {
  carry_changed(Crystal_S, " / 15", Crystal_S_Text, All_Spaceman_Crystal_S, false);
}
void GameController::Remove_Meteorite() {
  carry_changed(Meteorite_S, " / 20", Meteorite_S_Text, All_Spaceman_Meteorite_S, false);
}
void GameController::Remove_Gold() { carry_changed(Gold_S, " / 15", Gold_S_Text, All_Spaceman_Gold_S, false); }

// ---- station transfer -------------------------------------------------------------------

void GameController::Start_Transfer_of_Deposits() { start_routine(Transfer()); }

// One unit of a kind from the carried load into its deposit, with its sound.
void GameController::bank_one(int& carried, void (GameController::*deposit)(int), void (GameController::*refresh)()) {
  if (carried <= 0) return;  // an empty kind still takes its slot
  SaveBatch batch(world().store());
  // The count drops before the refresh call below, which relies on the lowered value to find the
  // visual to hide. The one unit then passes through the boost, so it can add two to the deposit.
  --carried;
  (this->*deposit)(1);
  if (Transfer_Audio) Transfer_Audio->play_one_shot(Transfer_Clip);
  (this->*refresh)();
}

// One run banks at most one unit of each kind and waits 0.3 s in total, so ten carried barrels
// need ten runs. The kinds go one after another, which spaces out their sounds.
Routine GameController::Transfer() {
  bank_one(Barrel_S, &GameController::Add_Deposit_D_Barrel_S, &GameController::Remove_Barrel_S);
  co_await wait(0.1);
  bank_one(Crystal_S, &GameController::Add_Deposit_Crystal_S, &GameController::Remove_Crystal_S);
  co_await wait(0.1);
  bank_one(Meteorite_S, &GameController::Add_Deposit_Meteorite, &GameController::Remove_Meteorite);
  co_await wait(0.1);
  bank_one(Gold_S, &GameController::Add_Deposit_Gold, &GameController::Remove_Gold);
  // A run that began always completes; only then is the station checked again.
  if (Transfer_of_Deposits) start_routine(Transfer());
}

// ---- error banners ----------------------------------------------------------------------

void GameController::open_banner(const char* text, bool with_camera) {
  // Returning before the text is set keeps the message of the banner already on screen.
  if (BEEF) return;  // one banner at a time; later requests are dropped
  if (BuyingError_Text) BuyingError_Text->text = text;
  // Set before the routine starts, so a second request cannot slip in; the routine lowers it after
  // hiding the banner.
  BEEF = true;
  if (Error_Audio) Error_Audio->play();
  start_routine(with_camera ? Buying_Error_Effect() : Buying_Error_Effect_2());
}

void GameController::Not_Enough_Resources() { open_banner(ui_text("Not enough resources in the deposit"), false); }
void GameController::Buying_Error() { open_banner(ui_text("You can't do that yet, the gates are closed!"), true); }

// The variant that also switches on a camera for the two seconds. Both variants must clear BEEF at
// their end, or no further banner would open.
Routine GameController::Buying_Error_Effect() {
  if (Buying_Error_GUI) Buying_Error_GUI->set_active(true);
  if (Buying_Error_Camera) Buying_Error_Camera->set_active(true);
  co_await wait(2);
  if (Buying_Error_GUI) Buying_Error_GUI->set_active(false);
  if (Buying_Error_Camera) Buying_Error_Camera->set_active(false);
  BEEF = false;
}

Routine GameController::Buying_Error_Effect_2() {
  if (Buying_Error_GUI) Buying_Error_GUI->set_active(true);
  co_await wait(2);
  if (Buying_Error_GUI) Buying_Error_GUI->set_active(false);
  BEEF = false;
}

// ---- scene actions ----------------------------------------------------------------------

void GameController::Restart() { world().request_load(world().scene_name()); }
void GameController::to_MainMenu() { world().request_load("Main Menu"); }
// Loads the same scene as to_MainMenu() and does nothing else.
void GameController::SIGN_IN() { world().request_load("Main Menu"); }

// Clears the whole store, so other levels, purchases and the user name go too, not just this
// level's keys. The reload then makes start() read the emptied store. The boost timer lives
// outside the store and keeps running.
void GameController::to_Reset_Game() {
  world().store().delete_all();
  world().request_load(world().scene_name());
}

// Uses the ordinary adders, so the amounts are saved at once and become 2000 each while the boost
// runs. Energy and carried loads are untouched.
void GameController::Full_Res() {
  Add_Deposit_Crystal_S(1000);
  Add_Deposit_D_Barrel_S(1000);
  Add_Deposit_Gold(1000);
  Add_Deposit_Meteorite(1000);
}

void GameController::reflect(Reflector<GameController>& r) {
  using G = GameController;
  // The strings are the registered names and are independent of the members' spelling. X2 is a
  // property because it lives in the process, and its getter casts away const to reach the
  // non-const accessor. BEEF can be read from outside, but its setter ignores writes.
  r.field("Global_Level", &G::Global_Level).field("local_Level", &G::local_Level).field("cursorNull", &G::cursorNull)
      .field("Barrel_S", &G::Barrel_S).field("Crystal_S", &G::Crystal_S).field("Meteorite_S", &G::Meteorite_S)
      .field("Gold_S", &G::Gold_S).field("Energy", &G::Energy)
      .field("Barrel_S_Text", &G::Barrel_S_Text).field("Crystal_S_Text", &G::Crystal_S_Text)
      .field("Meteorite_S_Text", &G::Meteorite_S_Text).field("Gold_S_Text", &G::Gold_S_Text)
      .field("Energy_Text", &G::Energy_Text)
      .field("Barrel_S_Red_Anim", &G::Barrel_S_Red_Anim).field("Crystal_S_Red_Anim", &G::Crystal_S_Red_Anim)
      .field("Meteorite_S_Red_Anim", &G::Meteorite_S_Red_Anim).field("Gold_S_Red_Anim", &G::Gold_S_Red_Anim)
      .field("All_Spaceman_Barell_S", &G::All_Spaceman_Barell_S)
      .field("All_Spaceman_Crystal_S", &G::All_Spaceman_Crystal_S)
      .field("All_Spaceman_Meteorite_S", &G::All_Spaceman_Meteorite_S)
      .field("All_Spaceman_Gold_S", &G::All_Spaceman_Gold_S)
      .field("D_Barrel_S", &G::D_Barrel_S).field("D_Crystal_S", &G::D_Crystal_S)
      .field("D_Meteorite_S", &G::D_Meteorite_S).field("D_Gold_S", &G::D_Gold_S)
      .field("D_Barrel_S_Text", &G::D_Barrel_S_Text).field("D_Crystal_S_Text", &G::D_Crystal_S_Text)
      .field("D_Meteorite_S_Text", &G::D_Meteorite_S_Text).field("D_Gold_S_Text", &G::D_Gold_S_Text)
      .field("Transfer_Audio", &G::Transfer_Audio).field("Error_Audio", &G::Error_Audio)
      .field("Transfer_Clip", &G::Transfer_Clip).field("GUI_Check", &G::GUI_Check)
      .field("Transfer_of_Deposits", &G::Transfer_of_Deposits)
      .field("Buying_Error_GUI", &G::Buying_Error_GUI).field("Buying_Error_Camera", &G::Buying_Error_Camera)
      .field("BuyingError_Text", &G::BuyingError_Text)
      .property<float>(
          "X2", [](const G& g) { return const_cast<G&>(g).X2(); }, [](G& g, const float& v) { g.X2() = v; })
      .property<bool>(
          "BEEF", [](const G& g) { return g.banner_showing(); }, [](G&, const bool&) {});
  // Operations callable by name; they take either nothing or a single int.
  r.op("Add_Deposit_D_Barrel_S", &G::Add_Deposit_D_Barrel_S).op("Add_Deposit_Crystal_S", &G::Add_Deposit_Crystal_S)
      .op("Add_Deposit_Meteorite", &G::Add_Deposit_Meteorite).op("Add_Deposit_Gold", &G::Add_Deposit_Gold)
      .op("Multi_Remove_Barrel_S", &G::Multi_Remove_Barrel_S).op("Remove_Multi_Crystal_S", &G::Remove_Multi_Crystal_S)
      .op("Multi_Remove_D_Meteorite_S", &G::Multi_Remove_D_Meteorite_S).op("Multi_Remove_Gold", &G::Multi_Remove_Gold)
      .op("Add_Energy", &G::Add_Energy).op("Remove_Energy", &G::Remove_Energy)
      .op("Save_Data_Post_Buy", &G::Save_Data_Post_Buy)
      .op("Add_Barrel_S", &G::Add_Barrel_S).op("Add_Crystal_S", &G::Add_Crystal_S).op("Add_Meteorite", &G::Add_Meteorite)
      .op("Add_Gold", &G::Add_Gold).op("Remove_Barrel_S", &G::Remove_Barrel_S).op("Remove_Crystal_S", &G::Remove_Crystal_S)
      .op("Remove_Meteorite", &G::Remove_Meteorite).op("Remove_Gold", &G::Remove_Gold)
      .op("Start_Transfer_of_Deposits", &G::Start_Transfer_of_Deposits)
      .op("Not_Enough_Resources", &G::Not_Enough_Resources).op("Buying_Error", &G::Buying_Error)
      .op("Restart", &G::Restart).op("to_MainMenu", &G::to_MainMenu).op("SIGN_IN", &G::SIGN_IN)
      .op("to_Reset_Game", &G::to_Reset_Game).op("Full_Res", &G::Full_Res);
}

OB_REGISTER_COMPONENT(GameController)

}  // namespace ob
