#pragma once
// The deposit raider: walks to the base, steals a fifth of one deposit of the
// ledger, walks away and vanishes until its spawner sends it again. Its first
// raid after a scene load asks for the attack notice.
#include "core/game_controller.hpp"
#include "core/money_controller.hpp"
#include "platform/audio.hpp"
#include "platform/nav_scene.hpp"
#include "platform/scene.hpp"

namespace ob {

class Thief_Teleport;

class Thief_Arena final : public Component {
  OB_COMPONENT(Thief_Arena)
 public:
  GameObject* Drop = nullptr;
  ob::Thief_Teleport* Thief_Teleport = nullptr;
  GameObject* Thief_Dead_Template = nullptr;
  GameObject* toBase = nullptr;
  GameObject* toTeleport = nullptr;
  GameObject* Step_2_Pos = nullptr;
  AudioSource* Collect_Sound = nullptr;
  ob::GameController* GameController = nullptr;
  bool Thief_Barrell_S = false;
  bool Thief_Crystal_S = false;
  bool Thief_Gold = false;
  bool Thief_Asteroid_S = false;
  ob::Money_Controller* Money_Controller = nullptr;
  float Health = 0;
  float Min_Max_Health = 0;
  float Max_Max_Health = 0;

  void on_enable() override;

  void Step_2();
  void Step_3();
  void Damage();

  static void reflect(Reflector<Thief_Arena>& r);

 private:
  void go_to(GameObject* point);
  void leave_play();

  NavAgent* Agent = nullptr;
  bool is_Message_3 = false;
};

}  // namespace ob
