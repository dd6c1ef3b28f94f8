#pragma once
// The loader robot: drives a fixed loop of waypoints, picks up the barrels it
// touches (at most 9 aboard) and banks them at the last waypoint.
#include "core/game_controller.hpp"
#include "platform/nav_scene.hpp"
#include "platform/scene.hpp"

#include <vector>

namespace ob {

class Loader final : public Component {
  OB_COMPONENT(Loader)
 public:
  std::vector<GameObject*> Barrel_S;  // cargo pieces; piece k shows while more than k are aboard
  std::vector<GameObject*> Point_S;   // the loop; the last point is the unloading point
  ob::GameController* GameController = nullptr;

  void on_enable() override;
  void update() override;

  // Named message from a barrel that took itself out of play.
  void Add_Barell();

  // Whether one more barrel fits (a full loader leaves barrels lying).
  bool has_room() const { return Barrell_S_Index <= kLastSlot; }
  int barrels_aboard() const { return Barrell_S_Index; }
  int point_index() const { return Point_S_Index; }

  static void reflect(Reflector<Loader>& r);

 private:
  static constexpr int kLastSlot = 8;  // 9 barrels aboard at most
  static constexpr float kReached = 0.3f;
  void Shitch_Target();
  void head_for_target();

  int Barrell_S_Index = 0;
  int Point_S_Index = 0;  // kept while the object is inactive
  GameObject* Target = nullptr;
  NavAgent* Agent = nullptr;
};

}  // namespace ob
