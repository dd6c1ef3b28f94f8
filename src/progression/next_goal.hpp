#pragma once
// The next-goal card: a small HUD card that always says what to do next.
// While the tutorial runs it shows the open quest; afterwards the cheapest
// shop element the player can buy now, or, when every element left waits
// behind a gate, the next gate. A progress bar per resource shows how far the
// deposits are from the goal. A tap on the card points the camera at the
// goal, and while the goal is off screen a pointer at the screen's edge shows
// the way. The card reads the tutorial, the shop elements and the gates; it
// changes none of them.
#include "core/game_controller.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

#include <string>
#include <vector>

namespace ob {

class Tutorial;
class BuyedCheck;
class Gates;

class Next_Goal final : public Component {
  OB_COMPONENT(Next_Goal)
 public:
  ob::GameController* GameController = nullptr;
  ob::Tutorial* Tutorial = nullptr;       // may be gone (finished) or empty
  std::vector<GameObject*> Shop_S;        // every shop element of the level
  std::vector<GameObject*> Gate_S;        // the gates, in the order they open
  std::vector<std::string> Quest_Text_S;  // the card's words for quests 1 to 3
  std::vector<std::string> Resource_Name_S;  // oil, crystal, meteorite, gold (bar captions)
  std::string Goal_Prefix;                // before an element's name ("Next: ")
  std::string Gate_Text;                  // the goal while only a gate leads on
  std::string Point_Name;                 // the gate bar's caption ("points")
  GameObject* Card = nullptr;             // shown while there is a goal to show
  Label* Goal_Text = nullptr;
  std::vector<Image*> Bar_S;              // up to four bars, filled by progress
  std::vector<Label*> Bar_Text_S;         // their captions ("crystal 9/15")
  GameObject* Camera = nullptr;           // the camera rig a tap moves
  float Camera_Back = 9;                  // how far the rig stands before (−z) the goal
  Image* Pointer = nullptr;               // the edge pointer
  float Pointer_Size = 44;
  // Where the world is in clear view (canvas x, y, w, h): a goal outside it,
  // off screen or under the HUD, gets the pointer at this rect's edge.
  Rect View_Rect{0, 0, 1280, 720};

  void update() override;
  // Bound to the card: the camera rig moves over the goal (its height kept).
  void Show_Target();

  // What the card shows now (for tests and tools).
  const std::string& goal() const { return goal_; }
  bool has_target() const { return has_target_; }
  glm::vec3 target() const { return target_; }
  // The goal's places: a quest's arrows, or the one element or gate.
  const std::vector<glm::vec3>& places() const { return places_; }
  static void reflect(Reflector<Next_Goal>& r);

 private:
  struct Need {
    int kind;  // 0-3 a resource, 4 the gate's points
    int have, need;
  };
  void choose();
  void show_bars(const std::vector<Need>& needs);
  void place_pointer();
  BuyedCheck* cheapest_available() const;
  BuyedCheck* element_with_index(int index) const;

  std::string goal_;
  bool has_target_ = false;
  glm::vec3 target_{0};  // the middle of the places, where a tap points the camera
  std::vector<glm::vec3> places_;
  int shown_quest_ = 0;  // the quest the camera last framed
};

}  // namespace ob
