/*
 * Sets up the level buttons once at start from flags in the save store, then answers the menu's
 * operations. Both level buttons go through load_level, which swaps the box for the loading
 * display before requesting the scene. Delete_All clears the store and reloads the current scene,
 * so start runs again on the cleared data.
 */
#include "progression/main_menu.hpp"

#include "platform/texts.hpp"

#include "core/save_keys.hpp"
#include "platform/store.hpp"
#include "services/player_notice.hpp"

namespace ob {

namespace {
constexpr Color kDisabledColor{0, 0, 0, 1};

// Button and caption are tested separately, so a menu may leave out either.
void disable(Button* button, Label* caption, const char* text) {
  if (button) {
    button->interactable = false;
    button->color = kDisabledColor;
  }
  if (caption) caption->text = text;
}
}  // namespace

void Main_Menu::start() {
  const SaveStore& s = world().store();
  // Exactly 777: any other value is not a passed level or an open second level.
  const bool first_passed = s.get_int(level_key(LevelKey::Global_Level_, 0)) == kDoneFlag;
  const bool second_passed = s.get_int(level_key(LevelKey::Global_Level_, 1)) == kDoneFlag;
  const bool second_open = s.get_int(purchase_key(kSecondLevelElement)) == kDoneFlag;
  if (first_passed) disable(Btn_1, Text_1, ui_text("Passed"));
  if (!second_open) disable(Btn_2, Text_2, ui_text("Not Available"));
  if (Text_2_Why) Text_2_Why->set_active(!second_open);
  // The panel replaces both level buttons only if it exists; without it they stay as set above.
  if (first_passed && second_passed && Reload_Panel) {
    if (Btn_1_GUI) Btn_1_GUI->set_active(false);
    if (Btn_2_GUI) Btn_2_GUI->set_active(false);
    Reload_Panel->set_active(true);
  }
}

void Main_Menu::load_level(const char* scene) {
  if (Box) Box->set_active(false);
  if (Loading) Loading->set_active(true);
  world().request_load(scene);
}

void Main_Menu::Load_Level_1() { load_level("Level_1"); }
void Main_Menu::Load_Level_2() { load_level("Level_2"); }

void Main_Menu::Delete_All() {
  // The wipe comes before the reload request, so the new menu cannot read the old flags.
  world().store().delete_all();
  world().request_load(world().scene_name());
  // The notice is obtained from the engine, not from this scene's objects, which the reload
  // replaces.
  if (Engine* e = world().engine(); e && !Deleted_Text.empty()) PlayerNotice::of(*e).show(Deleted_Text);
}

// The three op names are how the menu's actions can be reached by name.
void Main_Menu::reflect(Reflector<Main_Menu>& r) {
  using M = Main_Menu;
  r.field("Btn_1", &M::Btn_1).field("Btn_2", &M::Btn_2).field("Text_1", &M::Text_1).field("Text_2", &M::Text_2)
      .field("Reload_Panel", &M::Reload_Panel).field("Box", &M::Box).field("Loading", &M::Loading)
      .field("Btn_1_GUI", &M::Btn_1_GUI).field("Btn_2_GUI", &M::Btn_2_GUI).field("Text_2_Why", &M::Text_2_Why)
      .field("Deleted_Text", &M::Deleted_Text);
  r.op("Load_Level_1", &M::Load_Level_1).op("Load_Level_2", &M::Load_Level_2).op("Delete_All", &M::Delete_All);
}

OB_REGISTER_COMPONENT(Main_Menu)

}  // namespace ob
