/*
 * Lets the player change the UI scale, language, captions and key bindings, all held in the
 * process state. Scale, language and captions are saved as soon as they change, whereas
 * Rebind_Key() only marks which action is waiting for a key. show() rebuilds the captions from
 * that state and never writes to it.
 */
#include "avatar/player_options.hpp"

#include "platform/texts.hpp"

#include "platform/engine.hpp"
#include "platform/lookup.hpp"
#include "platform/math.hpp"
#include "platform/ui_scale.hpp"

namespace ob {

void PlayerOptions::start() {
  if (Scale_Slider) Scale_Slider->set_value(world().process().ui_scale);
  show();
}

// Refreshed every frame, so a binding or language changed outside this class appears without a
// call to it.
void PlayerOptions::update() { show(); }

void PlayerOptions::save() {
  if (Engine* e = world().engine()) e->save_settings();
}

void PlayerOptions::Set_UI_Scale() {
  if (!Scale_Slider) return;
  // Clamping comes before the comparison, so a slider beyond the limit does not save again once
  // the limit is stored.
  const float v = math::clamp(Scale_Slider->value, kMinUiScale, kMaxUiScale);
  float& scale = world().process().ui_scale;
  if (v == scale) return;
  scale = v;
  save();
}

void PlayerOptions::Next_Language() {
  if (Languages.empty()) return;
  std::string& lang = world().process().language;
  // With "en", "de", "fr": "de" at 1 steps to 2, and "fr" at 2 wraps to 0. An unlisted code yields
  // 3, the list size, and so picks 1; a list of one picks 0.
  const size_t at = position_of(Languages, lang);
  // From the system's choice (or a language no longer listed), the first one after English.
  const size_t next = at == Languages.size() ? math::min<size_t>(1, Languages.size() - 1) : (at + 1) % Languages.size();
  lang = Languages[next];
  save();
  show();
}

void PlayerOptions::Change_Captions() {
  world().process().captions = !world().process().captions;
  save();
  show();
}

void PlayerOptions::Rebind_Key(std::string action) {
  // Pressed again while waiting: no longer waiting.
  std::string& waiting = world().process().rebinding;
  waiting = waiting == action ? std::string() : std::move(action);
  show();
}

void PlayerOptions::show() {
  const ProcessState& p = world().process();
  if (Captions_Text) Captions_Text->text = p.captions ? ui_text("ON") : ui_text("OFF");
  if (Language_Text) {
    const size_t i = position_of(Languages, p.language);
    // A listed language without a matching name shows its code; an empty code shows the system
    // caption.
    Language_Text->text = i < Languages.size() && i < Language_Names.size() ? Language_Names[i]
                          : p.language.empty()                           ? ui_text("System")
                                                                          : p.language;
  }
  // Stops at the shorter list, so an action without a button, or the reverse, is skipped.
  for (size_t i = 0; i < Key_Actions.size() && i < Key_Buttons.size(); ++i) {
    if (!Key_Buttons[i]) continue;
    if (p.rebinding == Key_Actions[i]) {
      Key_Buttons[i]->text = ui_text("Press a key");
      continue;
    }
    std::string keys;
    // Two keys "A" and "Left" become "A / Left"; an action with none shows "-".
    if (const std::vector<std::string>* bound = p.keys_of(Key_Actions[i]))
      for (const std::string& k : *bound) keys += (keys.empty() ? "" : " / ") + k;
    Key_Buttons[i]->text = keys.empty() ? "-" : keys;
  }
}

void PlayerOptions::reflect(Reflector<PlayerOptions>& r) {
  r.field("Scale_Slider", &PlayerOptions::Scale_Slider).field("Language_Text", &PlayerOptions::Language_Text)
      .field("Languages", &PlayerOptions::Languages).field("Language_Names", &PlayerOptions::Language_Names)
      .field("Captions_Text", &PlayerOptions::Captions_Text).field("Key_Actions", &PlayerOptions::Key_Actions)
      .field("Key_Buttons", &PlayerOptions::Key_Buttons);
  r.op("Set_UI_Scale", &PlayerOptions::Set_UI_Scale).op("Next_Language", &PlayerOptions::Next_Language)
      .op("Change_Captions", &PlayerOptions::Change_Captions).op("Rebind_Key", &PlayerOptions::Rebind_Key);
}

OB_REGISTER_COMPONENT(PlayerOptions)

}  // namespace ob
