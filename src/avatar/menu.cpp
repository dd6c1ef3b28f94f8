#include "avatar/menu.hpp"

#include "avatar/view_settings.hpp"

namespace ob {

bool& Menu::Mute() { return world().process().get<ViewSettings>().Mute; }
float& Menu::Speed() { return world().process().get<ViewSettings>().Speed; }

void Menu::start() {
  if (Slider) Slider->set_value(Speed());
  Set_Audio();
}

void Menu::Change_Audio() {
  Mute() = !Mute();
  Set_Audio();
}

void Menu::Set_Camera_Speed() {
  if (Slider) Speed() = Slider->value;
}

void Menu::Set_Audio() {
  const bool off = Mute();
  if (Sound_Image) Sound_Image->sprite = off ? Sound_OFF : Sound_ON;
  world().process().listener_volume = off ? 0.f : 1.f;
  if (Audio_Text) Audio_Text->text = off ? "OFF" : "ON";
}

void Menu::reflect(Reflector<Menu>& r) {
  r.field("Slider", &Menu::Slider).field("Sound_Image", &Menu::Sound_Image).field("Sound_ON", &Menu::Sound_ON)
      .field("Sound_OFF", &Menu::Sound_OFF).field("Audio_Text", &Menu::Audio_Text)
      .field("CameraController", &Menu::CameraController)
      .property<bool>(
          "Mute", [](const Menu& m) { return const_cast<Menu&>(m).Mute(); }, [](Menu& m, const bool& v) {
            m.Mute() = v;
            m.Set_Audio();
          });
  r.op("Change_Audio", &Menu::Change_Audio).op("Set_Camera_Speed", &Menu::Set_Camera_Speed);
}

OB_REGISTER_COMPONENT(Menu)

}  // namespace ob
