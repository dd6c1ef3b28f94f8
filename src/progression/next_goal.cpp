/*
 * Rebuilds the next goal from scratch on every update, then draws it. choose() takes the open
 * quest first, then the cheapest shop element on offer, then the first closed gate, and from that
 * fills goal_, places_, target_ and a local list of needs. It ends by handing the needs to
 * show_bars(), and place_pointer() runs after it because it reads places_. Show_Target() uses
 * whatever target_ the latest choose() left, whether a tap or a newly opened quest calls it. Only
 * shown_quest_ carries a decision from one update to the next.
 */
#include "progression/next_goal.hpp"

#include "platform/math.hpp"
#include "progression/buyed_check.hpp"
#include "progression/gates.hpp"
#include "progression/goal_pointer.hpp"
#include "progression/tutorial.hpp"

namespace ob {

namespace {

// Non-null is not enough: an object marked destroyed, or a component removed from an object that
// still exists, counts as gone too.
bool alive(const GameObject* o) { return o && !o->destroyed(); }
bool alive(const Component* c) { return c && !c->removed() && !c->object().destroyed(); }

// Adds units one for one, whatever the resource, so 4 crystal and 5 gold (9) rank as cheaper than
// 10 barrels (10). The sum serves only to rank elements.
int price_total(const BuyedCheck& b) {
  return b.Needed_Barrel_S + b.Needed_Crystal_S + b.Needed_Meteorite_S + b.Needed_Gold_S;
}

constexpr Color kBarFull{0.3f, 0.85f, 0.45f, 1};
constexpr Color kBarShort{1.f, 0.72f, 0.2f, 1};

}  // namespace

// The first match in Shop_S order wins. Bought or hidden elements match too, unlike in
// cheapest_available().
BuyedCheck* Next_Goal::element_with_index(int index) const {
  for (GameObject* o : Shop_S)
    if (alive(o))
      if (auto* b = o->get<BuyedCheck>(); b && b->Index == index) return b;
  return nullptr;
}

// Deposits are not looked at, so the result may cost more than the player has; the bars then show
// the gap.
BuyedCheck* Next_Goal::cheapest_available() const {
  if (!GameController) return nullptr;
  BuyedCheck* best = nullptr;
  for (GameObject* o : Shop_S) {
    if (!alive(o) || !o->active_in_hierarchy()) continue;
    auto* b = o->get<BuyedCheck>();
    if (!b || b->removed() || b->bought() || b->No_Purchase_Priority) continue;
    // Elements above the current level are skipped. When that leaves none, the null result sends
    // choose() on to the gates.
    if (GameController->local_Level < b->Need_level_for_Buy) continue;
    // Strictly less, so of two equal totals the one earlier in Shop_S stays.
    if (!best || price_total(*b) < price_total(*best)) best = b;
  }
  return best;
}

void Next_Goal::choose() {
  const ob::GameController* g = GameController;
  std::vector<Need> needs;
  // Cleared before any early return, so a pass that finds nothing leaves an empty goal, which
  // hides the card.
  has_target_ = false;
  goal_.clear();
  places_.clear();
  // A tutorial that is hidden or gone is not running.
  const bool tutorial = alive(Tutorial) && Tutorial->object().active_in_hierarchy();
  // 0 means either no tutorial or a tutorial page with no quest open; the tutorial flag tells the
  // two apart further down.
  const int quest = tutorial ? Tutorial->quest() : 0;
  auto text_of = [&](int q) { return q - 1 < static_cast<int>(Quest_Text_S.size()) ? Quest_Text_S[q - 1] : ""; };
  // Each child of the arrow group marks a place; a group without children stands for itself.
  auto aim_at_arrows = [&](GameObject* arrows) {
    if (!alive(arrows)) return;
    if (arrows->children().empty()) places_.push_back(arrows->world_position());
    for (const GameObject* c : arrows->children()) places_.push_back(c->world_position());
  };
  // A resource the element doesn't ask for gets no bar: needs of 0, 5, 0, 2 give two entries, of
  // kinds 1 and 3. The order of both arrays must match Resource_Name_S.
  auto price_needs = [&](const BuyedCheck& b) {
    const int have[] = {g->D_Barrel_S, g->D_Crystal_S, g->D_Meteorite_S, g->D_Gold_S};
    const int need[] = {b.Needed_Barrel_S, b.Needed_Crystal_S, b.Needed_Meteorite_S, b.Needed_Gold_S};
    for (int k = 0; k < 4; ++k)
      if (need[k] > 0) needs.push_back({k, have[k], need[k]});
  };
  // The price lambda and the quest branches read g, so this test has to come before any of them
  // runs.
  if (!g) {
    show_bars(needs);
    return;
  }
  if (quest == 1) {
    // Carried or banked, whichever is nearer three of each.
    goal_ = text_of(1);
    // The larger amount counts, not the sum: 2 carried and 1 banked show as 2 of 3.
    needs = {{1, math::max(g->Crystal_S, g->D_Crystal_S), 3},
             {2, math::max(g->Meteorite_S, g->D_Meteorite_S), 3},
             {3, math::max(g->Gold_S, g->D_Gold_S), 3}};
    aim_at_arrows(Tutorial->Quest_1_Arrow_S);
  } else if (quest == 2) {
    goal_ = text_of(2);
    // Only the deposits count for this quest, so a bar can drop back from quest 1 until what is
    // carried has been banked.
    needs = {{1, g->D_Crystal_S, 3}, {2, g->D_Meteorite_S, 3}, {3, g->D_Gold_S, 3}};
    aim_at_arrows(Tutorial->Quest_2_Arrow_S);
  } else if (quest == 3) {
    goal_ = text_of(3);
    // If no element has this index, the quest keeps its text and arrows but shows no bars.
    if (const BuyedCheck* prime = element_with_index(Tutorial->Prim_Object_Index)) price_needs(*prime);
    aim_at_arrows(Tutorial->Quest_3_Arrow_S);
  } else if (tutorial) {
    // An introduction page or a quest's end page is up: it says it all.
  } else if (const BuyedCheck* next = cheapest_available()) {
    goal_ = Goal_Prefix + next->object().name;
    price_needs(*next);
    places_.push_back(next->object().world_position());
  } else {
    for (GameObject* o : Gate_S) {
      const Gates* gate = alive(o) ? o->get<Gates>() : nullptr;
      if (!alive(gate)) continue;  // open: its component is gone
      goal_ = Gate_Text;
      // The need is raised to at least 1, so the caption can't read "/0".
      needs.push_back({4, gate->Point_S, math::max(1, gate->Need_Point_S)});
      places_.push_back(o->world_position());
      break;
    }
  }
  if (!places_.empty()) {
    // The middle of the places' extent.
    glm::vec3 lo = places_.front(), hi = places_.front();
    // Takes the centre of the bounding box, not the average: x values of 0, 1 and 8 give 4, not 3.
    for (const glm::vec3& p : places_) {
      lo = math::min(lo, p);
      hi = math::max(hi, p);
    }
    target_ = (lo + hi) * 0.5f;
    has_target_ = true;
  }
  // A quest that has just opened is framed at once, so its arrows are in view.
  if (quest != shown_quest_) {
    // This must follow the target_ update, which Show_Target() reads. Quest 0 is recorded without
    // moving the camera, so a quest that opens after a page is framed again.
    shown_quest_ = quest;
    if (quest != 0) Show_Target();
  }
  show_bars(needs);
}

void Next_Goal::show_bars(const std::vector<Need>& needs) {
  // True only when the card's state is the wrong one, so set_active runs on a change and not on
  // every update.
  if (Card && Card->active_self() == goal_.empty()) Card->set_active(!goal_.empty());
  if (Goal_Text) Goal_Text->text = goal_;
  for (size_t i = 0; i < Bar_S.size(); ++i) {
    Image* bar = Bar_S[i];
    Label* caption = i < Bar_Text_S.size() ? Bar_Text_S[i] : nullptr;
    // Needs fill the bars from the front; bars beyond the last need are hidden along with their
    // captions.
    const bool used = i < needs.size();
    if (bar) bar->object().set_active(used);
    if (caption) caption->object().set_active(used);
    if (!used) continue;
    const Need& n = needs[i];
    const int have = math::max(n.have, 0);
    if (bar) {
      // 9 of 15 fills 0.6 and 20 of 15 stops at 1; the divisor is at least 1, so a need of 0 can't
      // divide by zero.
      bar->fill_amount = math::min(1.f, static_cast<float>(have) / static_cast<float>(math::max(1, n.need)));
      bar->color = have >= n.need ? kBarFull : kBarShort;
    }
    if (caption) {
      const std::string name = n.kind < 4 ? (n.kind < static_cast<int>(Resource_Name_S.size()) ? Resource_Name_S[n.kind] : "")
                                          : Point_Name;
      // Capped like the bar: 20 of 15 reads "15/15".
      caption->text = name + " " + std::to_string(math::min(have, n.need)) + "/" + std::to_string(n.need);
    }
  }
}

void Next_Goal::place_pointer() {
  if (!Pointer) return;
  const GoalPointer p = goal_pointer(world(), places_, View_Rect, Pointer_Size);
  // While the pointer is hidden its old rect and sprite stay; they are replaced before it is shown
  // again.
  if (p.shown) {
    Pointer->rect = p.rect;
    Pointer->sprite = p.sprite;
  }
  if (Pointer->object().active_self() != p.shown) Pointer->object().set_active(p.shown);
}

void Next_Goal::update() {
  choose();
  place_pointer();
}

void Next_Goal::Show_Target() {
  if (!Camera || !has_target_) return;
  const glm::vec3 at = Camera->world_position();
  // With Camera_Back at 9, a goal at z 20 puts the rig at z 11.
  Camera->set_world_position({target_.x, at.y, target_.z - Camera_Back});
}

void Next_Goal::reflect(Reflector<Next_Goal>& r) {
  r.field("GameController", &Next_Goal::GameController)
      .field("Tutorial", &Next_Goal::Tutorial)
      .field("Shop_S", &Next_Goal::Shop_S)
      .field("Gate_S", &Next_Goal::Gate_S)
      .field("Quest_Text_S", &Next_Goal::Quest_Text_S)
      .field("Resource_Name_S", &Next_Goal::Resource_Name_S)
      .field("Goal_Prefix", &Next_Goal::Goal_Prefix)
      .field("Gate_Text", &Next_Goal::Gate_Text)
      .field("Point_Name", &Next_Goal::Point_Name)
      .field("Card", &Next_Goal::Card)
      .field("Goal_Text", &Next_Goal::Goal_Text)
      .field("Bar_S", &Next_Goal::Bar_S)
      .field("Bar_Text_S", &Next_Goal::Bar_Text_S)
      .field("Camera", &Next_Goal::Camera)
      .field("Camera_Back", &Next_Goal::Camera_Back)
      .field("Pointer", &Next_Goal::Pointer)
      .field("Pointer_Size", &Next_Goal::Pointer_Size)
      .field("View_Rect", &Next_Goal::View_Rect)
      .op("Show_Target", &Next_Goal::Show_Target);
}

OB_REGISTER_COMPONENT(Next_Goal)

}  // namespace ob
