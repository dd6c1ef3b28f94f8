#include "core/pickup_pool.hpp"

#include <algorithm>

namespace ob {

void pool_return(std::vector<GameObject*>& pool, GameObject& pickup) {
  if (std::find(pool.begin(), pool.end(), &pickup) == pool.end()) pool.push_back(&pickup);
}

GameObject* pool_draw(World& world, std::vector<GameObject*>& pool) {
  if (pool.empty()) return nullptr;
  const int at = world.random().range(0, static_cast<int>(pool.size()));
  GameObject* pickup = pool[static_cast<size_t>(at)];
  // Out of the list before it wakes: anything that switches it off again at
  // once must find it gone, or the pickup would be lost to the pool.
  pool.erase(std::find(pool.begin(), pool.end(), pickup));
  if (pickup) pickup->set_active(true);
  return pickup;
}

}  // namespace ob
