/*
 * Keeps no timer itself; the world handles the delayed destruction.
 */
#include "progression/gate_1.hpp"

namespace ob {

void Gate_1::on_enable() { world().destroy(&object(), 3.5); }

OB_REGISTER_COMPONENT(Gate_1)

}  // namespace ob
