#pragma once
// Collector drone for gold: digs five at its spot and banks them at the unloading spot.
#include "core/game_controller.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"
#include "production/collector_drone.hpp"

#include <string>
#include <vector>

namespace ob {

class GoldDrone final : public Component {
  OB_COMPONENT(GoldDrone)
 public:
  int i_Gold_S = 0;  // items carried, 0 to 5
  std::vector<GameObject*> local_Gold_S;  // element n shows at count n
  GameObject* Gold = nullptr;  // the resource spot
  GameObject* Deposit = nullptr;  // the unloading spot
  ob::GameController* GameController = nullptr;
  ClipPlayer* Animation = nullptr;
  std::string Run;
  std::string Dig;
  AudioSource* Digging_Audio = nullptr;
  AudioSource* Transfer_Audio = nullptr;
  Label* local_Text = nullptr;
  int Needed_Energy = 0;  // energy one trip costs
  Label* Need_Energy_Text = nullptr;
  GameObject* Working_Box = nullptr;
  GameObject* Need_Energy = nullptr;

  void start() override;
  void update() override;

  GameObject* target() const { return Target; }
  bool goal_achieved() const { return Goal_Achieved; }
  static void reflect(Reflector<GoldDrone>& r);

 private:
  friend struct CollectorDrone;
  int& count() { return i_Gold_S; }
  std::vector<GameObject*>& visuals() { return local_Gold_S; }
  GameObject* spot() const { return Gold; }
  void bank(int n) { GameController->Add_Deposit_Gold(n); }
  Routine Load_Crystal_S() { return CollectorDrone::load(*this); }
  Routine Send_Crystal_S() { return CollectorDrone::send(*this); }
  Routine Check_Energy() { return CollectorDrone::check_energy(*this); }

  GameObject* Target = nullptr;
  bool Goal_Achieved = false;  // at a spot; no flying, no second arrival
  CollectorDrone::Phase phase_ = CollectorDrone::Phase::Flying;
};

}  // namespace ob
