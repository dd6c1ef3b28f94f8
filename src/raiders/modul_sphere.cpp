#include "raiders/modul_sphere.hpp"

namespace ob {

void Modul_Sphere::on_trigger_enter(GameObject& other) {
  // Thieves are found by name, whatever their kind; one without the operation ignores it.
  if (other.name == "Thief" && !Message.empty()) other.send_message(Message);
}

void Modul_Sphere::reflect(Reflector<Modul_Sphere>& r) { r.field("Message", &Modul_Sphere::Message); }

OB_REGISTER_COMPONENT(Modul_Sphere)

}  // namespace ob
