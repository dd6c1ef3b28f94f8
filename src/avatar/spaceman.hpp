#pragma once
// The astronaut: taps on the world send it along the navigation mesh, the
// approach buttons send it to the nearer of two points, and the dig rig's
// events add carried units to the ledger.
#include "core/game_controller.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/nav_scene.hpp"
#include "platform/scene.hpp"
#include "platform/scene_ray.hpp"

#include <string>

namespace ob {

struct InputState;

class Spaceman final : public Component {
  OB_COMPONENT(Spaceman)
 public:
  std::string Deposit_S_ID;
  AnimationRig* Anim = nullptr;
  NavAgent* Spaceman_NavAgent = nullptr;
  GameObject* destination_Point = nullptr;
  ob::GameController* GameController = nullptr;
  AudioSource* Dig_Audio = nullptr;
  AudioSource* Click_Audio = nullptr;

  GameObject* toGold_Position_1 = nullptr;
  GameObject* toGold_Position_2 = nullptr;
  GameObject* toMeteorite_Position_1 = nullptr;
  GameObject* toMeteorite_Position_2 = nullptr;
  GameObject* toCrystal_Position_1 = nullptr;
  GameObject* toCrystal_Position_2 = nullptr;
  GameObject* toDeposit_Position_1 = nullptr;
  GameObject* toDeposit_Position_2 = nullptr;

  static constexpr float kTapReach = 100;  // longest tap ray
  static constexpr float kArrived = 0.5f;  // this close to the destination counts as there

  void start() override;
  void update() override;

  // Approach buttons.
  void Go_to_Deposit();
  void toGold();
  void toMeteorite();
  void toCrystal();
  // Dig rig events.
  void Add_Deposit_S();
  void Play_Dig_Audio();

  // The last tap hit (its point starts at the astronaut's own position).
  const SceneRayHit& last_hit() const { return hit; }

  static void reflect(Reflector<Spaceman>& r);

 private:
  void handle_tap(const InputState& in);
  bool path_is_complete(glm::vec3 point);
  GameObject* deposit_point(const GameObject& deposit) const;
  void walk_to(glm::vec3 point);
  void approach(GameObject*& chosen, GameObject* point_1, GameObject* point_2);
  void click();

  SceneRayHit hit;
  NavPath navRoute;
  GameObject* toDeposit_Position = nullptr;
  GameObject* toGold_Position = nullptr;
  GameObject* toMeteorite_Position = nullptr;
  GameObject* toCrystal_Position = nullptr;
};

}  // namespace ob
