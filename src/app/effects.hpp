#pragma once
// Short-lived effects drawn over the world, as the scene describes them:
// particles of its emitters (dust while something digs, exhaust, a turret's
// shots, a puff where something vanishes) and the floating "+n" of its
// amount popups. They only watch the world; nothing in the game waits for
// them.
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
  void watch_emitters(const World& w, float dt);
  void watch_amounts(const World& w);

  uint64_t world_ = 0;  // World::serial() of the world watched
  std::mt19937 random_{7};
  std::vector<Particle> particles_;
  std::vector<FloatingText> texts_;
  struct Seen {
    glm::vec3 at{0.f};
    glm::vec4 color{1.f};
    float size = 0.1f, gravity = 0, glow = 0;
    int burst = 0;
    float carry = 0;  // particles due but not yet thrown
  };
  std::unordered_map<const void*, Seen> emitters_;  // shown last frame, by emitter
  std::unordered_map<const void*, long> amounts_;   // watched amount last frame, by popup
};

}  // namespace ob
