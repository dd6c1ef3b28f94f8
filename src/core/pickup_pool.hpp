#pragma once
// The pool of a pickup spawner: the spawner's pickups that are out of play.
// A pickup puts itself in when it leaves play; only its spawner takes it out,
// in the step in which it brings the pickup back.
#include "platform/scene.hpp"

#include <vector>

namespace ob {

// Adds a pickup that just left play. An entry that is already there is not
// added again, so a pickup listed twice by mistake cannot come back twice.
void pool_return(std::vector<GameObject*>& pool, GameObject& pickup);

// Draws one entry uniformly at random, removes it and brings its pickup back
// into play. Returns the pickup drawn, or null when the pool is empty. An
// entry whose pickup is already in play is removed and brings nothing back.
GameObject* pool_draw(World& world, std::vector<GameObject*>& pool);

}  // namespace ob
