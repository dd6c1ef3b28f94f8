#include "platform/time.hpp"

#include <random>

namespace ob {

struct Random::Engine {
  std::mt19937_64 engine;
};

Random::Random(uint64_t seed) : engine_(std::make_unique<Engine>(Engine{std::mt19937_64(seed)})) {}
Random::~Random() = default;
void Random::seed(uint64_t s) { engine_->engine.seed(s); }
int Random::range(int lo, int hi) { return random_range(engine_->engine, lo, hi); }
float Random::range(float lo, float hi) { return random_range(engine_->engine, lo, hi); }
glm::vec3 Random::inside_unit_sphere() { return random_inside_unit_sphere(engine_->engine); }

}  // namespace ob
