#pragma once
// Short-lived effects drawn over the world: dust and sparks while digging,
// a puff where a thief vanishes, the ship's exhaust, turret beams and the
// floating "+n" where resources arrive. They only watch the world; nothing
// in the game waits for them.
#include "app/draw_items.hpp"

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace ob {

struct Particle {
  glm::vec3 position{0.f}, velocity{0.f};
  glm::vec4 color{1.f};
  float size = 0.1f, life = 0, length = 1, gravity = 0, glow = 0;
};

struct FloatingText {
  glm::vec3 position{0.f};
  std::string text;
  glm::vec4 color{1.f};
  float life = 0, length = 1.2f;
};

class Effects {
 public:
  void update(const World& w, float dt);
  // Particles and beams as draw items (unit boxes that glow).
  void append_items(std::vector<DrawItem>& out) const;
  const std::vector<FloatingText>& texts() const { return texts_; }
  const std::vector<Particle>& particles() const { return particles_; }
  void burst(glm::vec3 at, glm::vec4 color, int count, float speed, float size, float gravity, float glow);

 private:
  void watch_diggers(const World& w, float dt);
  void watch_vanishing(const World& w);
  void watch_exhaust(const World& w, float dt);
  void watch_beams(const World& w);
  void watch_amounts(const World& w);

  uint64_t world_ = 0;  // World::serial() of the world watched
  std::mt19937 random_{7};
  std::vector<Particle> particles_;
  std::vector<FloatingText> texts_;
  struct Beam {
    glm::vec3 from, to;
  };
  std::vector<Beam> beams_;
  std::unordered_map<const GameObject*, glm::vec3> hostiles_;  // last seen, to puff where one vanished
  std::unordered_map<const GameObject*, long> amounts_;        // banked amount last frame
  float emit_carry_ = 0;
};

}  // namespace ob
