#pragma once
// A gate that divides the base: it collects points from its gate points and,
// once it has enough, opens, raises the level's progress counter and frees
// the way on the navigation mesh.
#include "core/game_controller.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/scene.hpp"

namespace ob {

class Gates final : public Component {
  OB_COMPONENT(Gates)
 public:
  AnimationRig* Animator = nullptr;
  AudioSource* Gates_Audio = nullptr;
  int Point_S = 0;
  int Need_Point_S = 0;
  GameObject* Main_Camera = nullptr;
  GameObject* Camera_Point = nullptr;
  ob::GameController* GameController = nullptr;
  // The object that carves the way shut ("nav":{"obstacle":true}), usually a
  // child of the gate. Removed when the gate has opened.
  GameObject* Nav_Obstacle = nullptr;

  void Add_Point();

  static void reflect(Reflector<Gates>& r);

 private:
  Routine Open_Gate_S();
  void remove_blocking();

  bool opened_ = false;  // local_Level was raised; a gate raises it once
};

}  // namespace ob
