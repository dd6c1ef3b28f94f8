#pragma once
// Leads a new player through the introduction pages and three quests:
// gather, bank, and buy the prime shop element. Gone for good once that
// element is bought.
#include "core/game_controller.hpp"
#include "platform/scene.hpp"

#include <vector>

namespace ob {

class Tutorial final : public Component {
  OB_COMPONENT(Tutorial)
 public:
  int Prim_Object_Index = 0;
  std::vector<GameObject*> All_Page_S;  // 0-3 introduction, 4-6 after each quest
  ob::GameController* GameController = nullptr;
  GameObject* Quest_1_Arrow_S = nullptr;
  GameObject* Quest_2_Arrow_S = nullptr;
  GameObject* Quest_3_Arrow_S = nullptr;

  void start() override;
  void update() override;

  void Next_Page();
  void Quest_2();
  void Quest_3();
  void Finish_Tutorial();

  int page() const { return Index; }
  int quest() const { return Check_Quest_1 ? 1 : Check_Quest_2 ? 2 : Check_Quest_3 ? 3 : 0; }
  static void reflect(Reflector<Tutorial>& r);

 private:
  void Quest_1();
  void show_page(int i, bool on);
  int prime_flag() const;

  bool Check_Quest_1 = false;
  bool Check_Quest_2 = false;
  bool Check_Quest_3 = false;
  int Index = 0;
};

}  // namespace ob
