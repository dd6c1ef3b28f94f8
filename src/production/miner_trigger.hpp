#pragma once
// One end of a miner's route. Of the pair only one is active: reaching it tells
// the miner to act and hands the turn to the other end.
#include "platform/scene.hpp"

namespace ob {

class Miner_Trigger final : public Component {
  OB_COMPONENT(Miner_Trigger)
 public:
  GameObject* Second_Trigger = nullptr;

  void on_trigger_enter(GameObject& other) override;

  static void reflect(Reflector<Miner_Trigger>& r);
};

}  // namespace ob
