#pragma once
// What a rig's state does to the parts of its object's model at a moment of the state.
#include "platform/animation.hpp"

#include <vector>

namespace ob {

// Where `state` has moved each of its parts `time` seconds into it, after
// `spun` seconds of steady spin since it was entered (unwrapped: a spin keeps
// turning across the state's laps). Poses follow the order of `state.parts`.
std::vector<PartPose> pose_parts(const AnimState& state, float time, float spun);

}  // namespace ob
