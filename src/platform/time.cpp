/*
 * Implements the process-wide state and the seeded random source here, where the key map and
 * engine are complete types; the header only declares them.
 */
#include "platform/time.hpp"

#include "platform/key_bindings_map.hpp"
#include "platform/random_draws.hpp"

#include <random>

namespace ob {

ProcessState::ProcessState() : key_bindings_(new BoundKeys()) {}

ProcessState::~ProcessState() {
  // The virtual destructor of the held base lets each value's own type clean up.
  for (Entry& e : values_) delete e.held;
  delete key_bindings_;
}

const std::vector<std::string>* ProcessState::keys_of(std::string_view action) const {
  const auto it = key_bindings_->find(std::string(action));
  // An action present with an empty list yields an empty vector, not null.
  return it == key_bindings_->end() ? nullptr : &it->second;
}

struct Random::Engine {
  std::mt19937_64 engine;
};

Random::Random(uint64_t seed) : engine_(new Engine{std::mt19937_64(seed)}) {}
Random::~Random() { delete engine_; }
void Random::seed(uint64_t s) { engine_->engine.seed(s); }
// All draws advance one engine, so reordering calls changes every later result of a replay.
int Random::range(int lo, int hi) { return random_range(engine_->engine, lo, hi); }
float Random::range(float lo, float hi) { return random_range(engine_->engine, lo, hi); }
glm::vec3 Random::inside_unit_sphere() { return random_inside_unit_sphere(engine_->engine); }

}  // namespace ob
