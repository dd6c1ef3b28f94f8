/*
 * Starts a repeating payment of Money into the ledger and hands the thief's delay to its spawner,
 * both from start().
 */
#include "raiders/add_money.hpp"

#include "raiders/thief_teleport.hpp"

namespace ob {

void AddMoney::start() {
  if (Thief_Teleport) Thief_Teleport->Send_Enable_Thief(Enable_Thief_in);
  // First wait 0, then 1 second between payments; Money is read afresh at each one.
  invoke_repeating([this] { Send_Money(); }, 0, 1);
}

void AddMoney::Send_Money() {
  if (Money_Controller) Money_Controller->Add_Money(Money);
}

void AddMoney::reflect(Reflector<AddMoney>& r) {
  r.field("Money", &AddMoney::Money)
      .field("Money_Controller", &AddMoney::Money_Controller)
      .field("Enable_Thief_in", &AddMoney::Enable_Thief_in)
      .field("Thief_Teleport", &AddMoney::Thief_Teleport);
}

OB_REGISTER_COMPONENT(AddMoney)

}  // namespace ob
