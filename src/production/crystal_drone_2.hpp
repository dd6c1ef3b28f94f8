#pragma once
// Route drone for crystals: flies its route, collects the loose pickups that give
// themselves to it and drops them into the deposit at the last point.
#include "core/game_controller.hpp"
#include "platform/audio.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"
#include "production/route_drone.hpp"

#include <vector>

namespace ob {

class Crystal_Drone_2 final : public Component {
  OB_COMPONENT(Crystal_Drone_2)
 public:
  int i_Crystal_S = 0;  // items picked up since the last drop
  std::vector<GameObject*> local_Crystal_S;
  std::vector<GameObject*> Point_S;  // the route; the load is dropped at the last point
  ob::GameController* GameController = nullptr;
  AudioSource* Transfer_Audio = nullptr;
  Label* local_Text = nullptr;
  int Needed_Energy = 0;  // energy one circuit costs
  Label* Need_Energy_Text = nullptr;
  GameObject* Working_Box = nullptr;
  GameObject* Need_Energy = nullptr;

  void start() override;
  void update() override;

  // Named message from a pickup of this drone's kind.
  void Add_Crystal();

  GameObject* target() const { return Target; }
  bool stop_working() const { return Stop_Working; }
  int point_index() const { return Point_S_Index; }
  static void reflect(Reflector<Crystal_Drone_2>& r);

 private:
  friend struct RouteDrone;
  int& count() { return i_Crystal_S; }
  std::vector<GameObject*>& visuals() { return local_Crystal_S; }
  static int worth(int count) { return count; }
  // The last element of the list is never shown by picking up.
  static bool shows_visual(int count, int visuals) { return count < visuals - 1; }
  void bank(int n) { GameController->Add_Deposit_Crystal_S(n); }
  void Svitch_target() { RouteDrone::advance(*this); }
  Routine Send_Drop() { return RouteDrone::drop(*this); }
  Routine Check_Energy() { return RouteDrone::check_energy(*this); }

  GameObject* Target = nullptr;
  bool Stop_Working = false;  // no flying before the circuit is paid and during a drop
  int Point_S_Index = 0;
  RouteDrone::Phase phase_ = RouteDrone::Phase::Paying;
};

}  // namespace ob
