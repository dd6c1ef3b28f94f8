/*
 * Shows the introduction pages one at a time, then watches the ledger and the store to see when
 * each of three quests is met. Next_Page leads into the first quest; update ends a quest by hiding
 * its arrow and showing the page that follows. The second and third quests begin only when their
 * operations are called from outside, so the chain rests on those pages until then.
 */
#include "progression/tutorial.hpp"

#include "core/save_keys.hpp"
#include "platform/store.hpp"

namespace ob {

namespace {
void show(GameObject* o, bool on) {
  if (o) o->set_active(on);
}

constexpr int kLastIntroPage = 3;
constexpr int kAfterQuest1 = 4, kAfterQuest2 = 5, kAfterQuest3 = 6;
}  // namespace

int Tutorial::prime_flag() const { return world().store().get_int(purchase_key(Prim_Object_Index)); }

// An index outside the list is ignored, so a short page list leaves pages out without stopping the
// quests.
void Tutorial::show_page(int i, bool on) {
  if (i >= 0 && i < static_cast<int>(All_Page_S.size())) show(All_Page_S[i], on);
}

void Tutorial::start() {
  if (prime_flag() == kDoneFlag) {  // done in an earlier visit
    world().destroy(&object());
    return;
  }
  show_page(Index, true);
}

void Tutorial::Next_Page() {
  // From page 0, three presses reach page 3 and the fourth starts the first quest; Index then
  // stays at 3.
  if (Index >= kLastIntroPage) {
    Quest_1();
    return;
  }
  show_page(Index, false);
  ++Index;
  show_page(Index, true);
}

void Tutorial::Quest_1() {
  show_page(Index, false);
  show(Quest_1_Arrow_S, true);
  Check_Quest_1 = true;
}

void Tutorial::Quest_2() {
  Check_Quest_2 = true;
  show(Quest_2_Arrow_S, true);
  show_page(kAfterQuest1, false);
}

void Tutorial::Quest_3() {
  Check_Quest_3 = true;
  show(Quest_3_Arrow_S, true);
  show_page(kAfterQuest2, false);
}

void Tutorial::Finish_Tutorial() { world().destroy(&object()); }

void Tutorial::update() {
  if (!GameController) return;
  const ob::GameController& g = *GameController;
  const bool banked = g.D_Gold_S > 2 && g.D_Meteorite_S > 2 && g.D_Crystal_S > 2;
  // More than 2 means at least 3 of each kind: 3, 3 and 2 is not enough. Deposits count too, so
  // goods already banked still end this quest.
  if (Check_Quest_1 && ((g.Gold_S > 2 && g.Meteorite_S > 2 && g.Crystal_S > 2) || banked)) {
    // Cleared first so that the step runs once, not on every later frame.
    Check_Quest_1 = false;
    show(Quest_1_Arrow_S, false);
    show_page(kAfterQuest1, true);
  }
  if (Check_Quest_2 && banked) {
    Check_Quest_2 = false;
    show(Quest_2_Arrow_S, false);
    show_page(kAfterQuest2, true);
  }
  // Bought or unlocked free: any value counts here.
  if (Check_Quest_3 && prime_flag() != 0) {
    Check_Quest_3 = false;
    show(Quest_3_Arrow_S, false);
    show_page(kAfterQuest3, true);
  }
}

void Tutorial::reflect(Reflector<Tutorial>& r) {
  using T = Tutorial;
  // Index and quest can be read from outside, but their empty setters ignore writes.
  r.field("Prim_Object_Index", &T::Prim_Object_Index).field("All_Page_S", &T::All_Page_S)
      .field("GameController", &T::GameController).field("Quest_1_Arrow_S", &T::Quest_1_Arrow_S)
      .field("Quest_2_Arrow_S", &T::Quest_2_Arrow_S).field("Quest_3_Arrow_S", &T::Quest_3_Arrow_S)
      .property<int>("Index", [](const T& t) { return t.page(); }, [](T&, const int&) {})
      .property<int>("quest", [](const T& t) { return t.quest(); }, [](T&, const int&) {});
  r.op("Next_Page", &T::Next_Page).op("Quest_2", &T::Quest_2).op("Quest_3", &T::Quest_3)
      .op("Finish_Tutorial", &T::Finish_Tutorial);
}

OB_REGISTER_COMPONENT(Tutorial)

}  // namespace ob
