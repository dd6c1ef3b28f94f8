/*
 * Trades a fixed amount of one deposit for a smaller amount of another. The Give_ and Send_
 * operations each store an index through choose; Play_Exchange later checks both, takes the
 * payment and lets Send_Data credit the other kind. The kKinds table supplies the controller
 * members for an index, so no step has to branch on the kind.
 */
#include "production/exchange.hpp"

#include "core/resource_kind.hpp"

namespace ob {

namespace {

constexpr int kPrice = 100;
constexpr int kYield = 10;

// Everything that depends on the kind, in ResourceKind order.
struct KindRow {
  int GameController::*deposit;
  void (GameController::*pay)(int);
  void (GameController::*credit)(int);
  std::string Exchange::*icon;
};
// A row's position is its lookup key: index 2 reads D_Meteorite_S and pays through
// Multi_Remove_D_Meteorite_S. Reordering rows still compiles but trades the wrong resource.
const KindRow kKinds[] = {
    {&GameController::D_Barrel_S, &GameController::Multi_Remove_Barrel_S, &GameController::Add_Deposit_D_Barrel_S,
     &Exchange::Barrel_S_Image},
    {&GameController::D_Crystal_S, &GameController::Remove_Multi_Crystal_S, &GameController::Add_Deposit_Crystal_S,
     &Exchange::Crystal_S_Image},
    {&GameController::D_Meteorite_S, &GameController::Multi_Remove_D_Meteorite_S,
     &GameController::Add_Deposit_Meteorite, &Exchange::Asteroid_S_Image},
    {&GameController::D_Gold_S, &GameController::Multi_Remove_Gold, &GameController::Add_Deposit_Gold,
     &Exchange::Gold_Image},
};

// The upper bound follows the table size, so with four rows 3 passes while -1 and 4 fail, and an
// added row is accepted without a change here.
bool valid_kind(int k) { return k >= 0 && k < static_cast<int>(std::size(kKinds)); }

}  // namespace

// Indexes the table without a range check, which holds because the callers pass ResourceKind
// constants. The choice is stored even when there is no icon or sound to show it.
void Exchange::choose(int& index, Image* icon, int kind) {
  index = kind;
  if (icon) icon->sprite = this->*kKinds[kind].icon;
  if (Click_Sound) Click_Sound->play();
}

void Exchange::Give_Barrel_S() { choose(Give_Index, Icon_1, static_cast<int>(ResourceKind::Barrel)); }
void Exchange::Give_Crystal_S() { choose(Give_Index, Icon_1, static_cast<int>(ResourceKind::Crystal)); }
void Exchange::Give_Meteorit_S() { choose(Give_Index, Icon_1, static_cast<int>(ResourceKind::Meteorite)); }
void Exchange::Give_Gold_S() { choose(Give_Index, Icon_1, static_cast<int>(ResourceKind::Gold)); }
void Exchange::Send_Barrel_S() { choose(Send_Index, Icon_2, static_cast<int>(ResourceKind::Barrel)); }
void Exchange::Send_Crystal_S() { choose(Send_Index, Icon_2, static_cast<int>(ResourceKind::Crystal)); }
void Exchange::Send_Meteorit_S() { choose(Send_Index, Icon_2, static_cast<int>(ResourceKind::Meteorite)); }
void Exchange::Send_Gold_S() { choose(Send_Index, Icon_2, static_cast<int>(ResourceKind::Gold)); }

void Exchange::refuse() {
  if (Error_Sound) Error_Sound->play();
  if (Animator) Animator->play("Exchange_Button_Error");
}

void Exchange::Play_Exchange() {
  // A kind outside 0 to 3 (a bad scene value) is refused like any other bad choice.
  if (!GameController || !valid_kind(Give_Index) || !valid_kind(Send_Index) || Give_Index == Send_Index)
    return refuse();
  const KindRow& give = kKinds[Give_Index];
  // A deposit of exactly 100 passes and 99 is refused. Testing before the payment means a refusal
  // leaves both deposits as they were.
  if (GameController->*give.deposit < kPrice) return refuse();
  (GameController->*give.pay)(kPrice);
  Send_Data();
}

// Relies on Play_Exchange having checked GameController and the range of Send_Index; neither is
// tested again here.
void Exchange::Send_Data() {
  (GameController->*kKinds[Send_Index].credit)(kYield);
  if (Transfer_Sound) Transfer_Sound->play();
}

void Exchange::reflect(Reflector<Exchange>& r) {
  using E = Exchange;
  r.field("GameController", &E::GameController).field("Give_Index", &E::Give_Index)
      .field("Send_Index", &E::Send_Index).field("Icon_1", &E::Icon_1).field("Icon_2", &E::Icon_2)
      .field("Barrel_S_Image", &E::Barrel_S_Image).field("Crystal_S_Image", &E::Crystal_S_Image)
      .field("Asteroid_S_Image", &E::Asteroid_S_Image).field("Gold_Image", &E::Gold_Image)
      .field("Error_Sound", &E::Error_Sound).field("Transfer_Sound", &E::Transfer_Sound)
      .field("Click_Sound", &E::Click_Sound).field("Animator", &E::Animator);
  r.op("Give_Barrel_S", &E::Give_Barrel_S).op("Give_Crystal_S", &E::Give_Crystal_S)
      .op("Give_Meteorit_S", &E::Give_Meteorit_S).op("Give_Gold_S", &E::Give_Gold_S)
      .op("Send_Barrel_S", &E::Send_Barrel_S).op("Send_Crystal_S", &E::Send_Crystal_S)
      .op("Send_Meteorit_S", &E::Send_Meteorit_S).op("Send_Gold_S", &E::Send_Gold_S)
      .op("Play_Exchange", &E::Play_Exchange);
}

OB_REGISTER_COMPONENT(Exchange)

}  // namespace ob
