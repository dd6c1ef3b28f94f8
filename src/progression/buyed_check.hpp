#pragma once
// A shop element: a slot on the base where a machine will stand. Tapping it
// opens its purchase panel; paying from the deposits, or a rewarded
// advertisement, buys it for good and makes the next element of its chain
// available.
#include "core/game_controller.hpp"
#include "platform/audio.hpp"
#include "platform/scene.hpp"

#include <string>

namespace ob {

class AdsController;
class PriceCorection;

class BuyedCheck final : public Component {
  OB_COMPONENT(BuyedCheck)
 public:
  int Index = 0;
  GameObject* Shop_Element = nullptr;
  GameObject* GUI_Element = nullptr;
  GameObject* Canvas = nullptr;
  GameObject* Next_Element = nullptr;
  int Needed_Barrel_S = 0;
  int Needed_Crystal_S = 0;
  int Needed_Meteorite_S = 0;
  int Needed_Gold_S = 0;
  ob::GameController* GameController = nullptr;
  AudioSource* Error_Sound = nullptr;
  AudioSource* Purchased_Sound = nullptr;
  std::string cursorNull;
  std::string cursorHand;
  int Need_level_for_Buy = 0;
  ob::PriceCorection* PriceCorection = nullptr;
  std::string Black;  // material names of the scene
  std::string Red;
  GameObject* Message_2 = nullptr;
  bool No_Purchase_Priority = false;
  int Produces = 0;
  int Time_Spawn = 0;
  bool Multifunctional = false;
  ob::AdsController* AdsController = nullptr;
  // May be empty: a light at the element that draws the eye while it is
  // available; off while it is locked (switched with the material and rig).
  GameObject* Available_Light = nullptr;

  void start() override;
  void on_pointer_enter() override;
  void on_pointer_exit() override;
  void on_pointer_up() override;

  void Buy();
  void PoiFree();

  bool bought() const { return bought_; }
  static void reflect(Reflector<BuyedCheck>& r);

 private:
  void Buy_Check_Data();
  void make_next_available();
  void lock_next();
  void complete_purchase(bool close_panel);
  Routine Post_PoiFree();

  bool bought_ = false;     // paid or unlocked: nothing more may happen
  bool unlocking_ = false;  // the free unlock is on its way
};

}  // namespace ob
