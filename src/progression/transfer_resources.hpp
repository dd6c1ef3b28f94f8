#pragma once
// The spaceship's cargo view: five lines (four resources and energy), each
// press shipping 100 from the ledger; all five full passes the level. The
// press that fills the last line shows the completion panel in the cargo
// panel's place, and the launch that ends the level is offered only while the
// cargo is full. A refused press says why, over the panel.
#include "core/game_controller.hpp"
#include "core/save_keys.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

#include <string>

namespace ob {

class Transfer_Resources final : public Component {
  OB_COMPONENT(Transfer_Resources)
 public:
  AudioSource* Error = nullptr;
  AnimationRig* Barrel_S_Button = nullptr;
  AnimationRig* Crystal_S_Button = nullptr;
  AnimationRig* Meteorit_S_Button = nullptr;
  AnimationRig* Gold_S_Button = nullptr;
  AnimationRig* Energy_S_Button = nullptr;
  ob::GameController* GameController = nullptr;
  AudioSource* Transfer_Audio = nullptr;
  GameObject* Camera = nullptr;
  int Need_Total_Resurces = 0;
  int Need_Energy = 0;
  int Barrel_S_inShip = 0;
  int Crystal_S_inShip = 0;
  int Meteorit_S_inShip = 0;
  int Gold_S_inShip = 0;
  int Energy_inShip = 0;
  Label* Barrel_S_inShip_Text = nullptr;
  Label* Crystal_S_inShip_Text = nullptr;
  Label* Meteorit_S_inShip_Text = nullptr;
  Label* Gold_S_inShip_Text = nullptr;
  Label* Energy_inShip_Text = nullptr;
  GameObject* Transfer_GUI = nullptr;
  // May be empty. Shown by the press that fills the last line: the level is passed.
  GameObject* Completion_GUI = nullptr;
  // May be empty. Shown exactly while every line is full: the way to launch.
  GameObject* Launch_Button = nullptr;
  // May be empty. A refused press also says why, over the panel, for a while:
  // `Not_Enough_Text` when the deposit holds less than a press ships,
  // `Line_Full_Text` when the line is already full.
  GameObject* Refused_GUI = nullptr;
  Label* Refused_Text = nullptr;
  std::string Not_Enough_Text;
  std::string Line_Full_Text;
  float Refused_Seconds = 2;

  void Enable_Transfer();
  void Disable_Transfer();
  void Transfer_Barrel_S();
  void Transfer_Crystal_S();
  void Transfer_Meteorit_S();
  void Transfer_Gold_S();
  void Transfer_Energy();
  // Starts the level-end routine (the scene starts it by name).
  void toNext_Text();

  static void reflect(Reflector<Transfer_Resources>& r);

 private:
  struct Line;
  static const Line kLines[5];
  void ship(const Line& line);
  void label(const Line& line);
  int level() const;
  void Check_Data();
  bool cargo_full() const;
  void show_launch();
  void Refresh_local_Data();
  Routine toNext_Text_Routine();
  void say_refused(bool line_full);
  Routine hide_refused(int serial);

  bool loaded_ = false;  // the shipped amounts have been read from the store
  int refusals_ = 0;     // the newest refusal's notice is the one that hides
};

}  // namespace ob
