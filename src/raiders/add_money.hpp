#pragma once
// The money generator: a fixed income every second of game time, and the
// first call of a thief into play after a delay. It lives beside the thieves because it
// calls their spawner; the ledger it pays into stays free of raiders.
#include "core/money_controller.hpp"
#include "platform/scene.hpp"

namespace ob {

class Thief_Teleport;

class AddMoney final : public Component {
  OB_COMPONENT(AddMoney)
 public:
  int Money = 0;
  ob::Money_Controller* Money_Controller = nullptr;
  float Enable_Thief_in = 0;
  ob::Thief_Teleport* Thief_Teleport = nullptr;

  void start() override;

  static void reflect(Reflector<AddMoney>& r);

 private:
  void Send_Money();
};

}  // namespace ob
