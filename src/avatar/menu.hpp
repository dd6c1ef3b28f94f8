#pragma once
// The settings panel: camera speed and the sound switch, both kept for the
// whole run of the app and never saved.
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

  void start() override;
  void Change_Audio();
  void Set_Camera_Speed();

  bool& Mute();
  float& Speed();
  static void reflect(Reflector<Menu>& r);

 private:
  void Set_Audio();
};

}  // namespace ob
