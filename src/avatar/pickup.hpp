#pragma once
// What the four loose pickups (Barell, Crystal, Gold, Asteroid) share: taking
// on trigger entry, leaving play into the spawner's pool, hover cursors. Each
// class keeps its own fields and names; only its rules differ.
#include "core/game_controller.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/scene.hpp"

#include <string>
#include <vector>

namespace ob {

struct PickupRules {
  int GameController::*carried;     // carried count tested
  int take_max;                     // the astronaut takes it while count <= take_max
  int spark_min;                    // refused with the red spark while count >= spark_min
  void (GameController::*add)();    // ledger call on taking
  int adds;                         // how many times it is called
  const char* thief_tag;
  const char* taker_tag;            // the robot or drone that collects this kind
  const char* taker_message;        // named message sent to that taker
};

struct PickupParts {
  GameController* ledger;
  AnimationRig* warning;
  AudioSource* collect;
};

// Runs the astronaut check and the other-takers check for `other` entering
// the pickup's trigger. `taker_has_room` is asked only for the taker tag.
void pickup_entered(Component& pickup, GameObject& other, const PickupParts& parts, const PickupRules& rules,
                    bool taker_has_room = true);

// The pickup's object went inactive: back into the spawner's pool.
void pickup_left_play(Component& pickup, std::vector<GameObject*>* pool);

void pickup_cursor(Component& pickup, const std::string& image);

}  // namespace ob
