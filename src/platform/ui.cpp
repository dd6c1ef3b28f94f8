/*
 * Carries out what a press, a drag or typed text does to a widget. Slider, input field and
 * joystick store their new state first and then run a local copy of their binding list, so the
 * bindings already see that state. The joystick also copies its two axes into the engine's input.
 * The reflect functions tie field and operation names to members, and the macros at the end
 * register the component types.
 */
#include "platform/ui.hpp"

#include "platform/audio.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/math.hpp"

namespace ob {

void Label::reflect(Reflector<Label>& r) {
  r.field("text", &Label::text).field("color", &Label::color).field("rect", &Label::rect)
      .field("font_size", &Label::font_size).field("world_space", &Label::world_space)
      .field("centered", &Label::centered).field("shown_rect", &Label::shown_rect);
}

bool Button::press() {
  if (!interactable || !is_active_and_enabled()) return false;
  // Every press clicks; a button whose binding plays its own click as well
  // still sounds once (the mixer merges the two).
  if (Engine* e = world().engine()) e->audio().play(kButtonClip, Heard{}, false, 0);
  // Bindings may deactivate this button or reload the scene; run a copy.
  const auto bindings = on_click;
  // A binding's error text is dropped, so one that fails does not stop the ones after it; true
  // means the press was accepted, not that each binding worked.
  for (const auto& b : bindings) (void)b.run();
  return true;
}

void Button::reflect(Reflector<Button>& r) {
  r.field("interactable", &Button::interactable).field("color", &Button::color).field("rect", &Button::rect)
      .field("text", &Button::text).field("on_click", &Button::on_click)
      .field("pad_button", &Button::pad_button).op("Press", &Button::press_op);
}

void Image::reflect(Reflector<Image>& r) {
  r.field("sprite", &Image::sprite).field("fill_amount", &Image::fill_amount).field("color", &Image::color)
      .field("rect", &Image::rect);
}

void Slider::set_value(float v) {
  v = math::clamp(v, min_value, max_value);
  // Compared after clamping: at value 1 in a range of 0 to 1, a request for 5 becomes 1 and runs
  // no binding.
  if (v == value) return;
  value = v;
  const auto bindings = on_value_changed;
  for (const auto& b : bindings) (void)b.run();
}

void Slider::reflect(Reflector<Slider>& r) {
  r.field("value", &Slider::value).field("min_value", &Slider::min_value).field("max_value", &Slider::max_value)
      .field("rect", &Slider::rect).field("on_value_changed", &Slider::on_value_changed);
}

void InputField::type_text(const std::string& t) {
  text = t;
  // The limit counts bytes. With limit 2, "aé" has 3 bytes and byte 2 continues the é, so the cut
  // moves back to 1 and leaves "a".
  if (character_limit > 0 && static_cast<int>(text.size()) > character_limit) {
    // Cut at a character boundary so a limit never splits a UTF-8 sequence.
    size_t cut = static_cast<size_t>(character_limit);
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  const auto bindings = on_end_edit;
  for (const auto& b : bindings) (void)b.run();
}

void InputField::reflect(Reflector<InputField>& r) {
  r.field("text", &InputField::text).field("placeholder", &InputField::placeholder)
      .field("character_limit", &InputField::character_limit).field("rect", &InputField::rect)
      .field("on_end_edit", &InputField::on_end_edit);
}

void Joystick::publish() {
  if (Engine* e = world().engine()) {
    e->input().joystick_h = horizontal;
    e->input().joystick_v = vertical;
  }
}

void Joystick::press(float h, float v) {
  // NaN and infinity both count as centred, so an infinite input gives 0, not 1.
  horizontal = math::clamp(math::isfinite(h) ? h : 0.f, -1.f, 1.f);
  vertical = math::clamp(math::isfinite(v) ? v : 0.f, -1.f, 1.f);
  publish();
  if (!held) {
    // Set before the bindings run, so a nested press only moves the stick and does not run on_down
    // again.
    held = true;
    const auto bindings = on_down;
    for (const auto& b : bindings) (void)b.run();
  }
}

void Joystick::release() {
  horizontal = vertical = 0;
  publish();
  if (held) {
    held = false;
    const auto bindings = on_up;
    for (const auto& b : bindings) (void)b.run();
  }
}

// Without this the input would keep the last axes after the joystick is disabled.
void Joystick::on_disable() { release(); }

void Joystick::reflect(Reflector<Joystick>& r) {
  r.field("rect", &Joystick::rect).field("on_down", &Joystick::on_down).field("on_up", &Joystick::on_up)
      .field("horizontal", &Joystick::horizontal).field("vertical", &Joystick::vertical).field("held", &Joystick::held);
}

OB_REGISTER_COMPONENT(Joystick)
OB_REGISTER_COMPONENT(Label)
OB_REGISTER_COMPONENT(Button)
OB_REGISTER_COMPONENT(Image)
OB_REGISTER_COMPONENT(Slider)
OB_REGISTER_COMPONENT(InputField)

}  // namespace ob
