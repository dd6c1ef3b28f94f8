#pragma once
// The level's money counter and the attack notice that raiders ask for.
#include "core/game_controller.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace ob {

class Money_Controller final : public Component {
  OB_COMPONENT(Money_Controller)
 public:
  int Money = 0;
  Label* Money_Text = nullptr;
  ob::GameController* GameController = nullptr;
  GameObject* Message_3_Attack = nullptr;

  void start() override;
  void on_enable() override;

  void Add_Money(int How);
  void Remove_Money(int How);  // the caller checks the balance first
  void Enable_Message_3();

  bool notice_resting() const { return Message_3_Time_Out; }

  static void reflect(Reflector<Money_Controller>& r);

 private:
  int level() const { return GameController ? GameController->Global_Level : 0; }
  void persist();
  Routine _Message_3_Time_Out(double seconds);

  bool Message_3_Time_Out = false;
  double rest_until_ = 0;  // game time at which the rest ends
};

}  // namespace ob
