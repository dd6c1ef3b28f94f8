#include "production/probes.hpp"

namespace ob {
OB_REGISTER_COMPONENT(Taker_Probe)
OB_REGISTER_COMPONENT(Thief_Spawner_Probe)
OB_REGISTER_COMPONENT(Spinner_Probe)
}  // namespace ob
