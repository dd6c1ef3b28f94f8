#pragma once
// The summary of a level's run. `Run_Watch` sits in a level scene: it starts
// the run's figures when the level starts and counts its game time.
// `Run_Summary` sits in the end scene after a launch: it shows the figures
// (game time, machines bought, thefts, thieves stopped, cargo shipped) and
// offers the next base when that one is open.
#include "core/game_controller.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

#include <string>
#include <vector>

namespace ob {

class Run_Watch final : public Component {
  OB_COMPONENT(Run_Watch)
 public:
  ob::GameController* GameController = nullptr;
  void start() override;
  void update() override;
  static void reflect(Reflector<Run_Watch>& r);
};

class Run_Summary final : public Component {
  OB_COMPONENT(Run_Summary)
 public:
  // Game time, machines bought, thefts, thieves stopped, cargo shipped.
  std::vector<Label*> Value_S;
  GameObject* Next_Button = nullptr;  // shown when the next base is open
  std::string Next_Key;               // its purchase key: "58" holding 777 opens the next base
  int Next_After_Level = 0;           // the level (Global_Level) the next base follows
  std::string Next_Scene;             // the next base's scene

  void start() override;
  // Bound to the next-base button.
  void Next_Base();
  static void reflect(Reflector<Run_Summary>& r);

 private:
  bool next_open() const;
};

}  // namespace ob
