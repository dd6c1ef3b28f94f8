#include "production/probes.hpp"

namespace ob {
OB_REGISTER_COMPONENT(Taker_Probe)
}  // namespace ob
