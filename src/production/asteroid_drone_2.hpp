#pragma once
// Route drone for meteorite rocks: flies its route, collects the loose pickups that give
// themselves to it and drops them into the deposit at the last point.
#include "core/game_controller.hpp"
#include "platform/audio.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"
#include "production/route_drone.hpp"

#include <vector>

namespace ob {

class Asteroid_Drone_2 final : public Component {
  OB_COMPONENT(Asteroid_Drone_2)
 public:
  int i_Asteroid_S = 0;  // items picked up since the last drop
  std::vector<GameObject*> local_Asteroid_S;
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
  void Add_Asteroid_S();

  GameObject* target() const { return Target; }
  bool stop_working() const { return Stop_Working; }
  int point_index() const { return Point_S_Index; }
  static void reflect(Reflector<Asteroid_Drone_2>& r);

 private:
  friend struct RouteDrone;
  int& count() { return i_Asteroid_S; }
  std::vector<GameObject*>& visuals() { return local_Asteroid_S; }
  // A rock is worth 2 meteorites, on the label and in the deposit, as it is to the astronaut.
  static int worth(int count) { return 2 * count; }
  static bool shows_visual(int count, int visuals) { return count < visuals; }
  void bank(int n) { GameController->Add_Deposit_Meteorite(n); }
  void Svitch_target() { RouteDrone::advance(*this); }
  Routine Send_Drop() { return RouteDrone::drop(*this); }
  Routine Check_Energy() { return RouteDrone::check_energy(*this); }

  GameObject* Target = nullptr;
  bool Stop_Working = false;  // no flying before the circuit is paid and during a drop
  int Point_S_Index = 0;
  RouteDrone::Phase phase_ = RouteDrone::Phase::Paying;
};

}  // namespace ob
