#pragma once
// The main menu: the two level buttons, set up from the passed flags and the
// purchase that opens the second level, and the wipe of all saved data.
#include "platform/scene.hpp"
#include "platform/ui.hpp"

#include <string>

namespace ob {

class Main_Menu final : public Component {
  OB_COMPONENT(Main_Menu)
 public:
  Button* Btn_1 = nullptr;
  Button* Btn_2 = nullptr;
  Label* Text_1 = nullptr;
  Label* Text_2 = nullptr;
  GameObject* Reload_Panel = nullptr;
  GameObject* Box = nullptr;
  GameObject* Loading = nullptr;
  GameObject* Btn_1_GUI = nullptr;
  GameObject* Btn_2_GUI = nullptr;
  // May be empty: shown under the second level's "Not Available", saying what opens it.
  GameObject* Text_2_Why = nullptr;
  // May be empty: after Delete_All, the short line that confirms it (over the reloaded menu).
  std::string Deleted_Text;

  // The shop element whose purchase makes the second level available.
  static constexpr int kSecondLevelElement = 58;

  void start() override;
  void Load_Level_1();
  void Load_Level_2();
  void Delete_All();

  static void reflect(Reflector<Main_Menu>& r);

 private:
  void load_level(const char* scene);
};

}  // namespace ob
