#include "app/effects.hpp"

#include "avatar/space_station.hpp"
#include "avatar/spaceman.hpp"
#include "core/game_controller.hpp"
#include "platform/animation.hpp"
#include "raiders/turret.hpp"
#include "raiders/turret_2.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

namespace ob {

namespace {

constexpr size_t kMaxParticles = 600;

bool is_model(const GameObject& o, std::initializer_list<const char*> names) {
  if (!o.visual || o.visual->model.empty()) return false;
  for (const char* n : names)
    if (o.visual->model == n) return true;
  return false;
}

bool shown(const GameObject& o) { return !o.destroyed() && o.active_in_hierarchy(); }

}  // namespace

void Effects::burst(glm::vec3 at, glm::vec4 color, int count, float speed, float size, float gravity, float glow) {
  auto u = [](std::mt19937& r) { return random_range(r, -1.f, 1.f); };
  for (int i = 0; i < count && particles_.size() < kMaxParticles; ++i) {
    Particle p;
    p.position = at;
    p.velocity = glm::vec3(u(random_), 0.6f + 0.4f * u(random_), u(random_)) * speed;
    p.color = color;
    p.size = size * (0.7f + 0.3f * u(random_));
    p.length = random_range(random_, 0.5f, 1.f);
    p.gravity = gravity;
    p.glow = glow;
    particles_.push_back(p);
  }
}

void Effects::update(const World& w, float dt) {
  if (world_ != w.serial()) {
    particles_.clear();
    texts_.clear();
    hostiles_.clear();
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
  if (dt <= 0) return;
  watch_diggers(w, dt);
  watch_vanishing(w);
  watch_exhaust(w, dt);
  watch_beams(w);
  watch_amounts(w);
}

void Effects::watch_diggers(const World& w, float dt) {
  // Whoever digs (the astronaut, a mining robot) throws up dust and sparks.
  const bool ice = w.environment.terrain == "ice";
  const glm::vec4 dust = ice ? glm::vec4(0.85f, 0.92f, 1.f, 1) : glm::vec4(0.62f, 0.42f, 0.3f, 1);
  emit_carry_ += dt * 30.f;
  const int n = static_cast<int>(emit_carry_);
  emit_carry_ -= static_cast<float>(n);
  if (n == 0) return;
  for (const auto& obj : w.objects()) {
    const GameObject& o = *obj;
    if (!shown(o) || !is_model(o, {"astronaut", "miner_robot"})) continue;
    const auto* rig = o.get<AnimationRig>();
    if (!rig || rig->current_state() != "Dig" || rig->speed <= 0) continue;
    const glm::vec3 at = o.world_position() + o.forward() * 0.7f + glm::vec3(0, 0.3f, 0);
    burst(at, dust, n, 1.6f, 0.09f, 4.f, 0.f);
    if (n > 1) burst(at + glm::vec3(0, 0.2f, 0), glm::vec4(1.f, 0.85f, 0.3f, 1), 1, 3.f, 0.05f, 6.f, 1.f);
  }
}

void Effects::watch_vanishing(const World& w) {
  // A thief or raider that was there last frame and is gone now leaves a puff.
  std::unordered_map<const GameObject*, glm::vec3> now;
  for (const auto& obj : w.objects()) {
    const GameObject& o = *obj;
    if (shown(o) && is_model(o, {"thief", "raider"})) now[&o] = o.world_position();
  }
  for (auto& [o, at] : hostiles_)
    if (!now.count(o)) burst(at + glm::vec3(0, 0.9f, 0), glm::vec4(0.7f, 0.3f, 0.9f, 1), 40, 2.5f, 0.18f, -0.5f, 0.6f);
  hostiles_ = std::move(now);
}

void Effects::watch_exhaust(const World& w, float dt) {
  for (const auto& obj : w.objects()) {
    const GameObject& o = *obj;
    if (!shown(o) || !is_model(o, {"flame"})) continue;
    auto u = [](std::mt19937& r) { return random_range(r, -1.f, 1.f); };
    const glm::vec3 at = o.world_position();
    for (int i = 0; i < 4 && particles_.size() < kMaxParticles; ++i) {
      Particle p;
      p.position = at + glm::vec3(u(random_), 0, u(random_)) * 0.3f;
      p.velocity = glm::vec3(u(random_) * 1.5f, -6.f - 3.f * std::abs(u(random_)), u(random_) * 1.5f);
      p.color = i % 2 ? glm::vec4(1.f, 0.55f, 0.15f, 1) : glm::vec4(1.f, 0.85f, 0.4f, 1);
      p.size = 0.35f;
      p.length = 0.6f;
      p.glow = 1.f;
      particles_.push_back(p);
    }
    (void)dt;
  }
}

void Effects::watch_beams(const World& w) {
  // A turret whose muzzle flash shows is firing at its target.
  beams_.clear();
  for (const auto& obj : w.objects()) {
    const GameObject& o = *obj;
    if (!shown(o)) continue;
    const GameObject* flash = nullptr;
    const GameObject* target = nullptr;
    if (const auto* t = o.get<Turret>()) {
      flash = t->Flash;
      target = t->Target;
    } else if (const auto* t2 = o.get<Turret_2>()) {
      flash = t2->Flash;
      target = t2->Alien;
    }
    if (!flash || !target || !shown(*flash) || !shown(*target)) continue;
    beams_.push_back({flash->world_position(), target->world_position() + glm::vec3(0, 0.9f, 0)});
  }
}

void Effects::watch_amounts(const World& w) {
  // The ledger's banked and carried amounts: a rise shows as "+n" where it arrived.
  const GameObject* station = nullptr;
  const GameObject* spaceman = nullptr;
  const GameController* ledger = nullptr;
  for (const auto& obj : w.objects()) {
    const GameObject& o = *obj;
    if (!shown(o)) continue;
    if (!station && o.get<SpaceStation>()) station = &o;
    if (!spaceman && o.get<Spaceman>()) spaceman = &o;
    if (!ledger) ledger = o.get<GameController>();
  }
  if (!ledger) return;
  struct Watch {
    const int* value;
    const GameObject* at;
    glm::vec4 color;
  };
  const glm::vec4 crystal(0.5f, 0.9f, 1.f, 1), meteorite(0.95f, 0.7f, 0.55f, 1), gold(1.f, 0.85f, 0.3f, 1),
      oil(0.6f, 0.8f, 1.f, 1);
  const Watch watches[] = {
      {&ledger->D_Crystal_S, station, crystal}, {&ledger->D_Meteorite_S, station, meteorite},
      {&ledger->D_Gold_S, station, gold},       {&ledger->D_Barrel_S, station, oil},
      {&ledger->Crystal_S, spaceman, crystal},  {&ledger->Meteorite_S, spaceman, meteorite},
      {&ledger->Gold_S, spaceman, gold},        {&ledger->Barrel_S, spaceman, oil},
  };
  for (const Watch& wt : watches) {
    const auto key = reinterpret_cast<const GameObject*>(wt.value);
    auto [it, fresh] = amounts_.try_emplace(key, *wt.value);
    const long before = it->second;
    it->second = *wt.value;
    if (fresh || !wt.at || *wt.value <= before) continue;
    const float lift = wt.at == station ? 4.f : 2.4f;
    texts_.push_back({wt.at->world_position() + glm::vec3(0, lift, 0), "+" + std::to_string(*wt.value - before), wt.color});
  }
}

void Effects::append_items(std::vector<DrawItem>& out) const {
  for (const auto& p : particles_) {
    const float fade = 1.f - p.life / p.length;
    DrawItem it;
    it.mesh = UnitMesh::Box;
    it.model = glm::scale(glm::translate(glm::mat4(1.f), p.position), glm::vec3(p.size * (0.4f + 0.6f * fade)));
    it.color = p.color;
    it.glow = p.glow;
    out.push_back(it);
  }
  for (const auto& b : beams_) {
    const glm::vec3 d = b.to - b.from;
    const float len = glm::length(d);
    if (len < 1e-3f) continue;
    // A thin box from the muzzle to the target, turned along the way.
    const glm::vec3 z = d / len;
    const glm::vec3 x = glm::normalize(glm::abs(z.y) > 0.95f ? glm::cross(glm::vec3(1, 0, 0), z) : glm::cross(glm::vec3(0, 1, 0), z));
    const glm::vec3 y = glm::cross(z, x);
    glm::mat4 m(glm::vec4(x, 0), glm::vec4(y, 0), glm::vec4(z, 0), glm::vec4((b.from + b.to) * 0.5f, 1));
    DrawItem it;
    it.mesh = UnitMesh::Box;
    it.model = glm::scale(m, glm::vec3(0.08f, 0.08f, len));
    it.color = glm::vec4(1.f, 0.3f, 0.2f, 1);
    it.glow = 1.f;
    out.push_back(it);
  }
}

}  // namespace ob
