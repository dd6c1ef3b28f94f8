/*
 * Works from on_enable() rather than start(), so enabling this object again hides Object_S again.
 */
#include "decor/disable_in_start.hpp"

namespace ob {

void Disable_inStart::on_enable() {
  if (Object_S) Object_S->set_active(false);
}

void Disable_inStart::reflect(Reflector<Disable_inStart>& r) { r.field("Object_S", &Disable_inStart::Object_S); }

OB_REGISTER_COMPONENT(Disable_inStart)

}  // namespace ob
