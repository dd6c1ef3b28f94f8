#include "raiders/stand_ins.hpp"

namespace ob {

void Stand_In_Pickup::on_trigger_enter(GameObject& other) {
  if (other.tag != Thief_Tag || !object().active_self()) return;
  object().set_active(false);
  other.send_message("Add_Barell");
}

void Stand_In_Pickup::on_disable() {
  if (Pool) Pool->Pool_S.push_back(&object());
}

void Stand_In_Pickup::reflect(Reflector<Stand_In_Pickup>& r) {
  r.field("Thief_Tag", &Stand_In_Pickup::Thief_Tag).field("Pool", &Stand_In_Pickup::Pool);
}

void Stand_In_Pool::start() {
  invoke_repeating(
      [this] {
        if (Pool_S.empty()) return;
        const int i = world().random().range(0, static_cast<int>(Pool_S.size()));
        GameObject* p = Pool_S[i];
        Pool_S.erase(Pool_S.begin() + i);
        p->set_active(true);
      },
      Every, Every);
}

void Stand_In_Pool::reflect(Reflector<Stand_In_Pool>& r) {
  r.field("Every", &Stand_In_Pool::Every).field("Pool_S", &Stand_In_Pool::Pool_S);
}

void Stand_In_Lifetime::start() { world().destroy(&object(), Destroy_Time); }

void Stand_In_Lifetime::reflect(Reflector<Stand_In_Lifetime>& r) {
  r.field("Destroy_Time", &Stand_In_Lifetime::Destroy_Time);
}

void Stand_In_Producer::start() {
  invoke_repeating(
      [this] {
        if (!GameController) return;
        if (Energy) GameController->Add_Energy(Energy);
        if (Crystal) GameController->Add_Deposit_Crystal_S(Crystal);
      },
      Every, Every);
}

void Stand_In_Producer::reflect(Reflector<Stand_In_Producer>& r) {
  r.field("GameController", &Stand_In_Producer::GameController)
      .field("Every", &Stand_In_Producer::Every)
      .field("Energy", &Stand_In_Producer::Energy)
      .field("Crystal", &Stand_In_Producer::Crystal);
}

void Stand_In_Probe::reflect(Reflector<Stand_In_Probe>& r) { r.op("Probe", &Stand_In_Probe::Probe); }

OB_REGISTER_COMPONENT(Stand_In_Pickup)
OB_REGISTER_COMPONENT(Stand_In_Pool)
OB_REGISTER_COMPONENT(Stand_In_Lifetime)
OB_REGISTER_COMPONENT(Stand_In_Probe)
OB_REGISTER_COMPONENT(Stand_In_Producer)

}  // namespace ob
