#include "core/money_controller.hpp"

#include "core/save_keys.hpp"
#include "platform/store.hpp"

namespace ob {

namespace {
constexpr double kNoticeRest = 30;  // seconds between two attack notices
}

void Money_Controller::start() {
  Money = world().store().get_int(level_key(LevelKey::Money, level()));
  if (Money_Text) Money_Text->text = std::to_string(Money);
}

void Money_Controller::persist() {
  if (Money_Text) Money_Text->text = std::to_string(Money);
  world().store().set_int(level_key(LevelKey::Money, level()), Money);
}

void Money_Controller::Add_Money(int How) {
  Money += How;
  persist();
}

void Money_Controller::Remove_Money(int How) {
  Money -= How;
  persist();
}

void Money_Controller::Enable_Message_3() {
  // Requests while the notice rests are dropped, not queued.
  if (Message_3_Time_Out) return;
  Message_3_Time_Out = true;
  rest_until_ = time().time + kNoticeRest;
  if (Message_3_Attack) Message_3_Attack->set_active(true);
  start_routine(_Message_3_Time_Out(kNoticeRest));
}

// The rest's routine ends with the object; back in play, the rest runs out
// when it would have, instead of silencing the notice for good.
void Money_Controller::on_enable() {
  if (!Message_3_Time_Out) return;
  const double left = rest_until_ - time().time;
  if (left > 0)
    start_routine(_Message_3_Time_Out(left));
  else
    Message_3_Time_Out = false;
}

Routine Money_Controller::_Message_3_Time_Out(double seconds) {
  co_await wait(seconds);
  Message_3_Time_Out = false;
}

void Money_Controller::reflect(Reflector<Money_Controller>& r) {
  r.field("Money", &Money_Controller::Money)
      .field("Money_Text", &Money_Controller::Money_Text)
      .field("GameController", &Money_Controller::GameController)
      .field("Message_3_Attack", &Money_Controller::Message_3_Attack)
      .op("Enable_Message_3", &Money_Controller::Enable_Message_3)
      .op("Add_Money", &Money_Controller::Add_Money)
      .op("Remove_Money", &Money_Controller::Remove_Money);
}

OB_REGISTER_COMPONENT(Money_Controller)

}  // namespace ob
