#pragma once
// Diggable deposits. Each sits on an object tagged with its kind, with a solid
// collider for taps and a trigger volume the astronaut walks into; standing
// inside makes the astronaut dig that kind.
#include "avatar/hover_cursor.hpp"
#include "platform/scene.hpp"

#include <string>

namespace ob {

// What the three deposit kinds do when the astronaut walks in and out.
struct DepositSite {
  static void enter(GameObject& other, const char* kind);
  static void leave(GameObject& other);
};

class CrystalDeposits final : public Component {
  OB_COMPONENT(CrystalDeposits)
 public:
  static constexpr const char* kind = "Crystal";
  std::string cursorNull;
  std::string cursorPickaxe;
  GameObject* destination_Point = nullptr;

  void on_trigger_enter(GameObject& other) override { DepositSite::enter(other, kind); }
  void on_trigger_exit(GameObject& other) override { DepositSite::leave(other); }
  void on_pointer_enter() override { set_hover_cursor(world(), cursorPickaxe); }
  void on_pointer_exit() override { set_hover_cursor(world(), cursorNull); }
  static void reflect(Reflector<CrystalDeposits>& r);
};

class MeteoriteDeposits final : public Component {
  OB_COMPONENT(MeteoriteDeposits)
 public:
  static constexpr const char* kind = "Meteorite";
  std::string cursorNull;
  std::string cursorPickaxe;
  GameObject* destination_Point = nullptr;

  void on_trigger_enter(GameObject& other) override { DepositSite::enter(other, kind); }
  void on_trigger_exit(GameObject& other) override { DepositSite::leave(other); }
  void on_pointer_enter() override { set_hover_cursor(world(), cursorPickaxe); }
  void on_pointer_exit() override { set_hover_cursor(world(), cursorNull); }
  static void reflect(Reflector<MeteoriteDeposits>& r);
};

class GoldDeposits final : public Component {
  OB_COMPONENT(GoldDeposits)
 public:
  static constexpr const char* kind = "Gold";
  std::string cursorNull;
  std::string cursorPickaxe;
  GameObject* destination_Point = nullptr;

  void on_trigger_enter(GameObject& other) override { DepositSite::enter(other, kind); }
  void on_trigger_exit(GameObject& other) override { DepositSite::leave(other); }
  void on_pointer_enter() override { set_hover_cursor(world(), cursorPickaxe); }
  void on_pointer_exit() override { set_hover_cursor(world(), cursorNull); }
  static void reflect(Reflector<GoldDeposits>& r);
};

}  // namespace ob
