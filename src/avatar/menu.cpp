/*
 * Connects the settings panel's widgets to state held by the process, so the values outlive the
 * panel itself. start() copies the stored values into the sliders and labels; afterwards the
 * registered operations carry changes the other way. Mute and speed live in ViewSettings, while
 * volumes and resolution are followed by save_settings().
 */
#include "avatar/menu.hpp"

#include "platform/texts.hpp"

#include "avatar/view_settings.hpp"
#include "platform/engine.hpp"
#include "platform/math.hpp"

namespace ob {

bool& Menu::Mute() { return world().process().get<ViewSettings>().Mute; }
float& Menu::Speed() { return world().process().get<ViewSettings>().Speed; }

void Menu::start() {
  if (Slider) Slider->set_value(Speed());
  if (Music_Slider) Music_Slider->set_value(world().process().music_volume);
  if (Effects_Slider) Effects_Slider->set_value(world().process().effects_volume);
  Set_Audio();
  Show_Resolution();
}

void Menu::Change_Audio() {
  // The flag flips first because Set_Audio() derives the image, the label and the listener volume
  // from it.
  Mute() = !Mute();
  Set_Audio();
}

void Menu::Set_Camera_Speed() {
  if (Slider) Speed() = Slider->value;
}

namespace {
// Takes a slider's value as a volume and keeps it in the settings file, only
// when it changed (a slider set to the kept value writes nothing).
void take_volume(World& w, const ob::Slider* slider, float& volume) {
  if (!slider || slider->value == volume) return;
  // The volume is a reference into the process state, so the new value has to be stored before
  // save_settings(), which takes no arguments. A slider value of 1.2 would be kept as 1.
  volume = math::clamp(slider->value, 0.f, 1.f);
  if (Engine* e = w.engine()) e->save_settings();
}
}  // namespace

void Menu::Set_Music_Volume() { take_volume(world(), Music_Slider, world().process().music_volume); }
void Menu::Set_Effects_Volume() { take_volume(world(), Effects_Slider, world().process().effects_volume); }

void Menu::Change_Resolution() {
  bool& full = world().process().full_resolution;
  full = !full;
  if (Engine* e = world().engine()) e->save_settings();
  Show_Resolution();
}

void Menu::Show_Resolution() {
  if (Resolution_Text) Resolution_Text->text = world().process().full_resolution ? ui_text("full") : ui_text("auto");
}

void Menu::Set_Audio() {
  const bool off = Mute();
  if (Sound_Image) Sound_Image->sprite = off ? Sound_OFF : Sound_ON;
  // Muting touches only the listener volume, so the music and effects volumes are unchanged when
  // sound returns.
  world().process().listener_volume = off ? 0.f : 1.f;
  if (Audio_Text) Audio_Text->text = off ? ui_text("OFF") : ui_text("ON");
}

void Menu::reflect(Reflector<Menu>& r) {
  r.field("Slider", &Menu::Slider).field("Sound_Image", &Menu::Sound_Image).field("Sound_ON", &Menu::Sound_ON)
      .field("Sound_OFF", &Menu::Sound_OFF).field("Audio_Text", &Menu::Audio_Text)
      .field("CameraController", &Menu::CameraController).field("Music_Slider", &Menu::Music_Slider)
      .field("Effects_Slider", &Menu::Effects_Slider).field("Resolution_Text", &Menu::Resolution_Text)
      .property<bool>(
          "Mute", [](const Menu& m) { return const_cast<Menu&>(m).Mute(); }, [](Menu& m, const bool& v) {
            // Writing through Mute() alone would leave the image, label and listener volume at the
            // old state, hence the Set_Audio() call after it.
            m.Mute() = v;
            m.Set_Audio();
          });
  r.op("Change_Audio", &Menu::Change_Audio).op("Set_Camera_Speed", &Menu::Set_Camera_Speed)
      .op("Set_Music_Volume", &Menu::Set_Music_Volume).op("Set_Effects_Volume", &Menu::Set_Effects_Volume)
      .op("Change_Resolution", &Menu::Change_Resolution);
}

OB_REGISTER_COMPONENT(Menu)

}  // namespace ob
