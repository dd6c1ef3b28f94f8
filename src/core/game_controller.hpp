/*
 * Holds the state and interface of a level's ledger, in which each resource has a carried count
 * and a deposit total. The counters are public and can be read or set directly, but the methods
 * are what keep store, labels and visuals in step with them. Scene objects are held as plain
 * pointers that the class tests for null and never deletes.
 */
#pragma once
// The ledger of one level: carried loads, deposits, energy, the boost, the
// station transfer, the shop's error banners and a few scene actions.
#include "core/save_keys.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/scene.hpp"

#include <string>
#include <vector>

namespace ob {

class Label;  // platform/ui.hpp

class GameController final : public Component {
  OB_COMPONENT(GameController)
 public:
  // Forms the save keys of this ledger, and Money_Controller takes its level from here as well.
  int Global_Level = 0;
  int local_Level = 0;
  std::string cursorNull;

  // Carried counts are not saved; they last as long as this component.
  int Barrel_S = 0;
  int Crystal_S = 0;
  int Meteorite_S = 0;
  int Gold_S = 0;
  int Energy = 0;

  Label* Barrel_S_Text = nullptr;
  Label* Crystal_S_Text = nullptr;
  Label* Meteorite_S_Text = nullptr;
  Label* Gold_S_Text = nullptr;
  Label* Energy_Text = nullptr;

  AnimationRig* Barrel_S_Red_Anim = nullptr;
  AnimationRig* Crystal_S_Red_Anim = nullptr;
  AnimationRig* Meteorite_S_Red_Anim = nullptr;
  AnimationRig* Gold_S_Red_Anim = nullptr;

  // One visual per carried unit, in pickup order: index 0 belongs to the first unit.
  std::vector<GameObject*> All_Spaceman_Barell_S;
  std::vector<GameObject*> All_Spaceman_Crystal_S;
  std::vector<GameObject*> All_Spaceman_Meteorite_S;
  std::vector<GameObject*> All_Spaceman_Gold_S;

  // Loaded in start(). After a direct change, call Save_Data_Post_Buy().
  int D_Barrel_S = 0;
  int D_Crystal_S = 0;
  int D_Meteorite_S = 0;
  int D_Gold_S = 0;

  Label* D_Barrel_S_Text = nullptr;
  Label* D_Crystal_S_Text = nullptr;
  Label* D_Meteorite_S_Text = nullptr;
  Label* D_Gold_S_Text = nullptr;

  AudioSource* Transfer_Audio = nullptr;
  AudioSource* Error_Audio = nullptr;
  std::string Transfer_Clip;

  int GUI_Check = 0;
  // Read at the end of a transfer run: true starts another. The first run does not test it.
  bool Transfer_of_Deposits = false;

  GameObject* Buying_Error_GUI = nullptr;
  GameObject* Buying_Error_Camera = nullptr;
  Label* BuyingError_Text = nullptr;

  // The process-wide boost timer.
  float& X2();

  void start() override;
  void update() override;

  // Deposits and energy.
  void Add_Deposit_D_Barrel_S(int i);
  void Add_Deposit_Crystal_S(int i);
  void Add_Deposit_Meteorite(int i);
  void Add_Deposit_Gold(int i);
  void Multi_Remove_Barrel_S(int i);
  void Remove_Multi_Crystal_S(int i);
  void Multi_Remove_D_Meteorite_S(int i);
  void Multi_Remove_Gold(int i);
  void Add_Energy(int i_Energy);
  void Remove_Energy(int i_Energy);
  void Save_Data_Post_Buy();

  // Carried loads.
  void Add_Barrel_S();
  void Add_Crystal_S();
  void Add_Meteorite();
  void Add_Gold();
  void Remove_Barrel_S();
  void Remove_Crystal_S();
  void Remove_Meteorite();
  void Remove_Gold();

  // Station and banners.
  void Start_Transfer_of_Deposits();
  void Not_Enough_Resources();
  void Buying_Error();

  // Scene actions.
  void Restart();
  void to_MainMenu();
  void SIGN_IN();
  void to_Reset_Game();
  void Full_Res();

  // True from an accepted banner request until its two seconds are over.
  bool banner_showing() const { return BEEF; }

  static void reflect(Reflector<GameController>& r);

 private:
  int boosted(int i);
  void persist(LevelKey key, int value, Label* label);
  void Refresh_Deposit_S();
  // Pass the count as it stands after the change.
  void carry_changed(int count, const char* suffix, Label* label, std::vector<GameObject*>& visuals, bool shown);
  void spark(AnimationRig* rig);
  void open_banner(const char* text, bool with_camera);

  // Takes the count by reference and lowers it before calling the two methods.
  void bank_one(int& carried, void (GameController::*deposit)(int), void (GameController::*refresh)());
  Routine Transfer();
  Routine Buying_Error_Effect();
  Routine Buying_Error_Effect_2();

  bool BEEF = false;
};

}  // namespace ob
