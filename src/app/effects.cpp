/*
 * Runs short-lived particles and rising "+n" texts as a picture of what happens in the world,
 * which it only reads. Each update first ages what exists, then compares the world's emitters and
 * watched amounts with what it remembered from the previous update, and spawns from the
 * differences. append_items then adds the live particles to a draw list as small boxes.
 */
#include "app/effects.hpp"

#include "platform/animation.hpp"
#include "platform/emitters.hpp"
#include "platform/random_draws.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

namespace ob {

namespace {

// Shared by bursts and emitters. Particles over the limit are dropped, not put off.
constexpr size_t kMaxParticles = 600;

bool shown(const GameObject& o) { return !o.destroyed() && o.active_in_hierarchy(); }

// An emitter tied to a state needs a rig that is in that state and running; without a rig it stays
// quiet.
bool emitting(const GameObject& o, const ParticleEmitter& e) {
  if (e.state.empty()) return true;
  const auto* rig = o.get<AnimationRig>();
  return rig && rig->current_state() == e.state && rig->speed > 0;
}

}  // namespace

// Directions lean upwards: the vertical share is 0.2 to 1 times the speed, the sideways ones -1 to
// 1. Sizes vary from 0.4 to 1 times the given size.
void Effects::burst(glm::vec3 at, glm::vec4 color, int count, float speed, float size, float gravity, float glow) {
  auto u = [](std::mt19937& r) { return random_range(r, -1.f, 1.f); };
  auto life = [](std::mt19937& r) { return random_range(r, 0.5f, 1.f); };
  for (int i = 0; i < count && particles_.size() < kMaxParticles; ++i) {
    Particle p;
    p.position = at;
    p.velocity = glm::vec3(u(random_), 0.6f + 0.4f * u(random_), u(random_)) * speed;
    p.color = color;
    p.size = size * (0.7f + 0.3f * u(random_));
    p.length = life(random_);
    p.gravity = gravity;
    p.glow = glow;
    particles_.push_back(p);
  }
}

void Effects::update(const World& w, float dt) {
  // The remembered keys are component addresses of the old world. Forgetting them also keeps a
  // scene change from setting off a puff for every emitter left behind.
  if (world_ != w.serial()) {
    particles_.clear();
    texts_.clear();
    emitters_.clear();
    amounts_.clear();
    world_ = w.serial();
  }
  for (auto& p : particles_) {
    p.life += dt;
    p.velocity.y -= p.gravity * dt;
    p.position += p.velocity * dt;
  }
  std::erase_if(particles_, [](const Particle& p) { return p.life >= p.length; });
  for (auto& t : texts_) {
    t.life += dt;
    t.position.y += 1.2f * dt;
  }
  std::erase_if(texts_, [](const FloatingText& t) { return t.life >= t.length; });
  // While time stands still the remembered state is kept, so an emitter that vanishes meanwhile
  // still leaves its puff on the next running frame.
  if (dt <= 0) return;
  watch_emitters(w, dt);
  watch_amounts(w);
}

void Effects::watch_emitters(const World& w, float dt) {
  auto u = [](std::mt19937& r) { return random_range(r, -1.f, 1.f); };
  auto life = [](std::mt19937& r) { return random_range(r, 0.5f, 1.f); };
  std::unordered_map<const void*, Seen> now;
  for (const auto& obj : w.objects()) {
    const GameObject& o = *obj;
    if (!shown(o)) continue;
    for (const auto& c : o.components()) {
      if (c->type().name != ParticleEmitter::type_name || !c->enabled()) continue;
      const auto& e = static_cast<const ParticleEmitter&>(*c);
      const glm::quat turn = o.world_rotation();
      // Copies all that the puff needs, since the component may no longer exist when it is made;
      // the old key is only compared, never read through.
      Seen s;
      s.at = o.world_position() + turn * e.offset;
      s.color = e.color;
      s.size = e.size;
      s.gravity = e.gravity;
      s.glow = e.glow;
      s.burst = e.hide_burst;
      if (auto before = emitters_.find(&e); before != emitters_.end()) s.carry = before->second.carry;
      if (e.rate > 0 && emitting(o, e)) {
        // Carries the fraction over, so slow rates work at any frame rate: 20 a second at 0.016 s
        // adds 0.32 a frame, giving one particle on the fourth frame with 0.28 left.
        s.carry += dt * e.rate;
        const int n = static_cast<int>(s.carry);
        s.carry -= static_cast<float>(n);
        for (int i = 0; i < n && particles_.size() < kMaxParticles; ++i) {
          Particle p;
          p.position = s.at + glm::vec3(u(random_), 0, u(random_)) * e.jitter;
          p.velocity = turn * e.velocity + glm::vec3(u(random_), u(random_), u(random_)) * e.spread;
          p.color = (i % 2 && e.color_2.a > 0) ? e.color_2 : e.color;
          p.size = e.size * (0.7f + 0.3f * u(random_));
          p.length = e.life * life(random_);
          p.gravity = e.gravity;
          p.glow = e.glow;
          particles_.push_back(p);
        }
      }
      // Recorded even when not emitting, so a mere change of state is not taken for a
      // disappearance.
      now[&e] = s;
    }
  }
  // An emitter that showed last frame and is gone now leaves its puff.
  for (const auto& [e, s] : emitters_)
    if (!now.count(e) && s.burst > 0) burst(s.at, s.color, s.burst, 2.5f, s.size, s.gravity, s.glow);
  emitters_ = std::move(now);
}

void Effects::watch_amounts(const World& w) {
  // A rise of a watched amount shows as "+n" where it arrived.
  for (const auto& obj : w.objects()) {
    const GameObject& o = *obj;
    if (!shown(o)) continue;
    for (const auto& c : o.components()) {
      if (c->type().name != AmountPopup::type_name) continue;
      const auto& a = static_cast<const AmountPopup&>(*c);
      long value = 0;
      if (!a.read(value)) continue;
      // The first reading only sets the baseline. After that 5 to 8 shows "+3", while a drop to 6
      // shows nothing and becomes the new baseline.
      auto [it, fresh] = amounts_.try_emplace(&a, value);
      const long before = it->second;
      // Stored before the checks below, so a rise that arrives while its target is hidden is not
      // shown later.
      it->second = value;
      if (fresh || !a.At || !shown(*a.At) || value <= before) continue;
      texts_.push_back({a.At->world_position() + glm::vec3(0, a.Lift, 0), "+" + std::to_string(value - before), a.color});
    }
  }
}

// Adds to `out` without clearing it, so it belongs after collect_draw_items, which does clear.
void Effects::append_items(std::vector<DrawItem>& out) const {
  for (const auto& p : particles_) {
    const float fade = 1.f - p.life / p.length;
    DrawItem it;
    it.mesh = UnitMesh::Box;
    // Shrinks with age from full size to 0.4 of it; the colour stays as it is.
    it.model = glm::scale(glm::translate(glm::mat4(1.f), p.position), glm::vec3(p.size * (0.4f + 0.6f * fade)));
    it.color = p.color;
    it.glow = p.glow;
    out.push_back(it);
  }
}

}  // namespace ob
