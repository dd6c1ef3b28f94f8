#pragma once
// A purchase panel's price display: the four price lines and, for machines,
// what they produce and how often; also the panel's free-unlock button.
#include "platform/scene.hpp"
#include "platform/ui.hpp"

#include <string>

namespace ob {

class AdsController;
class BonuS_Controller;
class GameController;

class PriceCorection final : public Component {
  OB_COMPONENT(PriceCorection)
 public:
  Label* Barrel_S_Text = nullptr;
  Label* Crystal_S_Text = nullptr;
  Label* Meteorite_S_Text = nullptr;
  Label* Gold_S_Text = nullptr;
  Label* Produces_Text = nullptr;
  Label* Time_Spawn_Text = nullptr;
  int Barrel_S_Price = 0;
  int Crystal_S_Price = 0;
  int Meteorite_S_Price = 0;
  int Gold_S_Price = 0;
  int Produces = 0;
  int Time_Spawn = 0;
  bool isShop = false;
  ob::AdsController* AdsController = nullptr;
  ob::BonuS_Controller* BonuS_Controller = nullptr;
  bool Show_Ads_in_Start = false;
  // May be empty. With the ledger set, a price the deposits cannot pay shows in red.
  ob::GameController* GameController = nullptr;
  // May be empty. Beside each red price, how many the deposits still miss
  // (Missing_Before, the count, Missing_After); empty beside a price they cover.
  Label* Barrel_S_Missing_Text = nullptr;
  Label* Crystal_S_Missing_Text = nullptr;
  Label* Meteorite_S_Missing_Text = nullptr;
  Label* Gold_S_Missing_Text = nullptr;
  std::string Missing_Before;
  std::string Missing_After;

  void on_enable() override;
  void Corection();
  void needFree();

  static void reflect(Reflector<PriceCorection>& r);
};

}  // namespace ob
