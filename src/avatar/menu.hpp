#pragma once
// The settings panel: camera speed and the sound switch, both kept for the
// whole run of the app and never saved; and the music and effects volumes,
// which the player's settings file keeps.
#include "avatar/camera_controller.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

#include <string>

namespace ob {

class Menu final : public Component {
  OB_COMPONENT(Menu)
 public:
  ob::Slider* Slider = nullptr;
  Image* Sound_Image = nullptr;
  std::string Sound_ON;
  std::string Sound_OFF;
  Label* Audio_Text = nullptr;
  ob::CameraController* CameraController = nullptr;
  ob::Slider* Music_Slider = nullptr;
  ob::Slider* Effects_Slider = nullptr;
  Label* Resolution_Text = nullptr;  // "auto" or "full"

  void start() override;
  void Change_Audio();
  void Set_Camera_Speed();
  void Set_Music_Volume();
  void Set_Effects_Volume();
  // The 3D view's resolution: adapting to the frame rate, or always full.
  void Change_Resolution();

  bool& Mute();
  float& Speed();
  static void reflect(Reflector<Menu>& r);

 private:
  void Set_Audio();
  void Show_Resolution();
};

}  // namespace ob
