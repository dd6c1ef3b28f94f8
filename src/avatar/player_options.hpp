#pragma once
// The rest of the settings panel: the UI scale, the language, the sound
// captions and the keys. Unlike the camera speed and the sound switch, these
// are the player's own and kept in the settings file beside the volumes. A
// key is rebound by pressing its button, then the new key (Escape cancels):
// the front end catches that press and keeps the binding.
#include "platform/scene.hpp"
#include "platform/ui.hpp"

#include <string>
#include <vector>

namespace ob {

class PlayerOptions final : public Component {
  OB_COMPONENT(PlayerOptions)
 public:
  ob::Slider* Scale_Slider = nullptr;        // 0.75 to 2.0
  Button* Language_Text = nullptr;           // the language button: its caption is the language's own name
  std::vector<std::string> Languages;        // codes in the order the button steps through ("en", "de" ...)
  std::vector<std::string> Language_Names;   // their own names ("English", "Deutsch" ...)
  Button* Captions_Text = nullptr;           // the captions button: "ON" / "OFF"
  std::vector<std::string> Key_Actions;      // the key actions the rows rebind ("pan_left" ...)
  std::vector<Button*> Key_Buttons;          // each row's button: its caption is the keys as bound

  void start() override;
  void update() override;
  void Set_UI_Scale();
  void Next_Language();
  void Change_Captions();
  void Rebind_Key(std::string action);
  static void reflect(Reflector<PlayerOptions>& r);

 private:
  void show();
  void save();
};

}  // namespace ob
