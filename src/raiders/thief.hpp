#pragma once
// The pickup thief: walks a fixed route on the navigation mesh, shows every
// loose pickup of its kind that it touches in its arms, and vanishes with its
// load at the end of the route. Turret fire ("Damage") costs it one frame of
// health; at zero it leaves a dead body and waits at its teleport point.
#include "platform/nav_scene.hpp"
#include "platform/scene.hpp"

#include <vector>

namespace ob {

class Thief_Teleport;

class Thief final : public Component {
  OB_COMPONENT(Thief)
 public:
  static constexpr float kArrival = 0.3f;     // distance at which a route point counts as reached
  static constexpr double kRefreshFirst = 2;  // seconds after appearing
  static constexpr double kRefreshEvery = 5;

  std::vector<GameObject*> Point_S;
  std::vector<GameObject*> Barrel_S;
  ob::Thief_Teleport* Thief_Teleport = nullptr;
  GameObject* Thief_Dead_Template = nullptr;
  GameObject* toTeleport = nullptr;
  float Health = 0;
  float Max_Health = 0;
  GameObject* Turret = nullptr;  // the energy turret locked onto it, written by that turret

  void on_enable() override;
  void on_disable() override;
  void update() override;

  void Add_Barell();
  void Damage();

  int route_index() const { return Index; }
  int shown_models() const { return local_Barrel_S_Index; }

  static void reflect(Reflector<Thief>& r);

 private:
  void Refresh_Agent();
  void walk_to(int index);
  void drop_load();
  void vanish();
  void die();

  int Index = 0;
  GameObject* Target = nullptr;
  NavAgent* Agent = nullptr;
  int local_Barrel_S_Index = 0;
  RoutineId refresh_;
};

}  // namespace ob
