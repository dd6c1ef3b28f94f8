#pragma once
// Watches every navigation agent of the running scene during long play and
// notes each one that stands still for longer than a limit while it still has
// somewhere to go: a dead spot of the mesh, a walk that gave up, a wait that
// never ends. Look at it as often as the play allows (every few frames).
#include "platform/engine_setup.hpp"
#include "platform/nav_scene.hpp"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

namespace ob::test {

class AgentWatch {
 public:
  explicit AgentWatch(double limit_seconds = 30) : limit_(limit_seconds) {}

  void look(const World& world) {
    if (&world != world_ || world.scene_name() != scene_) {
      world_ = &world;
      scene_ = world.scene_name();
      seen_.clear();
    }
    const double now = world.time().time;
    for (auto& o : world.objects()) {
      if (o->destroyed() || o->is_template()) continue;
      const NavAgent* agent = o->get<NavAgent>();
      Seen& s = seen_[o->id];
      if (!agent || !agent->enabled() || !o->active_in_hierarchy()) {
        s = {};
        continue;
      }
      const glm::vec3 at = o->world_position();
      const glm::vec3 to = agent->destination();
      const float away = std::hypot(to.x - at.x, to.z - at.z);
      // Walkers count as arrived within half a unit (less for thieves and the
      // loader), and stand that much short of a stopping distance.
      const bool wants_on = away > agent->stopping_distance + 0.5f;
      if (!s.watching || !wants_on || glm::distance(at, s.anchor) > kMoved) {
        s = {true, at, now, false};
        continue;
      }
      if (!s.reported && now - s.since > limit_) {
        s.reported = true;
        char text[256];
        std::snprintf(text, sizeof text,
                      "%s: \"%s\" stood at (%.1f, %.1f, %.1f) from %.0f s to %.0f s of game time with (%.1f, %.1f, %.1f) "
                      "still to go",
                      scene_.c_str(), o->id.c_str(), at.x, at.y, at.z, s.since, now, to.x, to.y, to.z);
        findings_.push_back(text);
      }
    }
  }

  const std::vector<std::string>& findings() const { return findings_; }
  std::string listing() const {
    std::string out;
    for (const auto& f : findings_) out += "\n  " + f;
    return out;
  }

 private:
  static constexpr float kMoved = 0.25f;  // less than this is standing still
  struct Seen {
    bool watching = false;
    glm::vec3 anchor{0};
    double since = 0;
    bool reported = false;
  };
  double limit_;
  const World* world_ = nullptr;
  std::string scene_;
  std::map<std::string, Seen> seen_;
  std::vector<std::string> findings_;
};

}  // namespace ob::test
