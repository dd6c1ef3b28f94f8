/*
 * Turns each part motion of a state into a pose, in the same order, spins by the unwrapped time
 * since entry and the other kinds by the time within the state.
 */
#include "platform/animation_pose.hpp"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

namespace ob {

std::vector<PartPose> pose_parts(const AnimState& s, float time, float spun) {
  std::vector<PartPose> out;
  const float phase = glm::two_pi<float>() * time / s.length;
  for (const auto& m : s.parts) {
    PartPose p{m.part, glm::vec3(0.f), Quat(1, 0, 0, 0)};
    switch (m.kind) {
      case PartMotion::Kind::Spin: p.turn = euler_degrees(m.amount * std::fmod(spun, 3600.f)); break;
      case PartMotion::Kind::Swing: p.turn = euler_degrees(m.amount * std::sin(phase)); break;
      case PartMotion::Kind::Move:
        // A looping move goes out and back: no offset at 0, the full amount at half the length,
        // none again at the end.
        p.offset = m.amount * (s.loop ? 0.5f - 0.5f * std::cos(phase) : std::clamp(time / s.length, 0.f, 1.f));
        break;
    }
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace ob
