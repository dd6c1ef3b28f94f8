#include "raiders/thief_teleport.hpp"

namespace ob {

void Thief_Teleport::start() {
  if (Enable_in_Start) Enable_Thief();
}

// Only the step from inactive to active runs the thief's appearance; a thief
// already in play is left alone.
void Thief_Teleport::Enable_Thief() {
  if (Thief) Thief->set_active(true);
}

void Thief_Teleport::Send_Enable_Thief(float i) { start_routine(_Enable_Thief(i)); }

void Thief_Teleport::i_Play_Time_Out() { start_routine(Play_Time_Out()); }

Routine Thief_Teleport::_Enable_Thief(float i) {
  co_await wait(i);
  Enable_Thief();
}

Routine Thief_Teleport::Play_Time_Out() {
  // Whole seconds, upper bound excluded; equal bounds give that value.
  const int pause = world().random().range(Min_Time_Out, Max_Time_Out);
  co_await wait(pause);
  Enable_Thief();
}

void Thief_Teleport::reflect(Reflector<Thief_Teleport>& r) {
  r.field("Min_Time_Out", &Thief_Teleport::Min_Time_Out)
      .field("Max_Time_Out", &Thief_Teleport::Max_Time_Out)
      .field("Thief", &Thief_Teleport::Thief)
      .field("Enable_in_Start", &Thief_Teleport::Enable_in_Start)
      .op("Enable_Thief", &Thief_Teleport::Enable_Thief)
      .op("Send_Enable_Thief", &Thief_Teleport::Send_Enable_Thief)
      .op("i_Play_Time_Out", &Thief_Teleport::i_Play_Time_Out);
}

void Enable_thisOnStart::on_enable() {
  if (Thief_Teleport) Thief_Teleport->Enable_Thief();
}

void Enable_thisOnStart::reflect(Reflector<Enable_thisOnStart>& r) {
  r.field("Thief_Teleport", &Enable_thisOnStart::Thief_Teleport);
}

OB_REGISTER_COMPONENT(Thief_Teleport)
OB_REGISTER_COMPONENT(Enable_thisOnStart)

}  // namespace ob
