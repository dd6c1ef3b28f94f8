/*
 * Turns a parsed scene into a LevelLayout by looking up controllers by component name and reading
 * what each button's bindings call or show. The result is object ids and label ids, not live
 * state, so the caller must still ask the screen for current values. Order matters inside read():
 * the pop-up set and the cargo lines have to exist before the single pass over the buttons,
 * because that pass matches bindings against both. What the scene lacks stays empty rather than
 * raising an error here.
 */
#include "sim/autopilot_layout.hpp"

#include <set>

namespace ob {

namespace {

constexpr int kNextLevelElement = 58;  // its purchase makes the second level available

// This table and the two below share one index, which read() uses to build each cargo line. The
// first four entries follow the Kind order and energy comes last, so reordering one table alone
// would pair a button with another line's label.
const char* const kLineOps[5] = {"Transfer_Barrel_S", "Transfer_Crystal_S", "Transfer_Meteorit_S", "Transfer_Gold_S",
                                 "Transfer_Energy"};
const char* const kLineNames[5] = {"Barrel_S", "Crystal_S", "Meteorit_S", "Gold_S", "Energy"};
const char* const kLineLabels[5] = {"Barrel_S_inShip_Text", "Crystal_S_inShip_Text", "Meteorit_S_inShip_Text",
                                    "Gold_S_inShip_Text", "Energy_inShip_Text"};
// Indexed by Kind, as are the receive operations and the amount labels below. The spelling differs
// between tables (Meteorit here, Meteorite in the labels) and has to match the scene's names
// exactly.
const char* const kGive[4] = {"Give_Barrel_S", "Give_Crystal_S", "Give_Meteorit_S", "Give_Gold_S"};
const char* const kReceive[4] = {"Send_Barrel_S", "Send_Crystal_S", "Send_Meteorit_S", "Send_Gold_S"};
const char* const kAmountLabels[4] = {"Barrel_S_Text", "Crystal_S_Text", "Meteorite_S_Text", "Gold_S_Text"};

// Tells only that the binding hides something; callers must check the target themselves to know
// what gets hidden.
bool closes(const LayoutBinding& bind) { return bind.operation == "SetActive" && bind.argument == "false"; }

// The ledger's labels, the level number and the single controllers.
void read_controllers(const SceneLayout& L, LevelLayout& out) {
  if (auto v = L.with("GameController"); !v.empty()) {
    const LayoutObject& g = *v.front();
    out.ledger = g.id;
    static const char* deposits[4] = {"D_Barrel_S_Text", "D_Crystal_S_Text", "D_Meteorite_S_Text", "D_Gold_S_Text"};
    for (int k = 0; k < 4; ++k) {
      out.carried_labels[k] = g.ref("GameController", kAmountLabels[k]);
      out.deposit_labels[k] = g.ref("GameController", deposits[k]);
    }
    out.energy_label = g.ref("GameController", "Energy_Text");
    out.banner = g.ref("GameController", "Buying_Error_GUI");
    out.banner_text = g.ref("GameController", "BuyingError_Text");
    out.level = g.int_field("GameController", "Global_Level");
  }
  // Built even without a GameController: level then keeps its default 0 and the key becomes
  // "Global_Level_0".
  out.passed_key = "Global_Level_" + std::to_string(out.level);
  if (auto v = L.with("x2Controller"); !v.empty()) out.boost_label = v.front()->ref("x2Controller", "Actively_Text");
  if (auto v = L.with("Money_Controller"); !v.empty())
    out.money_label = v.front()->ref("Money_Controller", "Money_Text");
  if (auto v = L.with("Spaceman"); !v.empty()) out.astronaut = v.front()->id;
  if (auto v = L.with("CameraController"); !v.empty()) out.camera_rig = v.front()->id;
}

// What pop-ups look like: panels that block taps, notices and offers.
std::set<std::string> read_popups(const SceneLayout& L, LevelLayout& out) {
  std::set<std::string> popups;
  for (const auto* o : L.with("GUICheckController")) popups.insert(o->id);
  for (const auto* o : L.with("BuyedCheck"))
    if (auto m = o->ref("BuyedCheck", "Message_2"); !m.empty()) {
      popups.insert(m);
      // Every message found joins the pop-up set, but this field keeps only the last one.
      out.message_2 = m;
    }
  for (const auto* o : L.with("Money_Controller"))
    if (auto m = o->ref("Money_Controller", "Message_3_Attack"); !m.empty()) popups.insert(m);
  for (const auto* o : L.with("Help")) {
    LevelLayout::Offer offer;
    offer.panel = o->ref("Help", "GUI");
    for (const auto* b : L.buttons(offer.panel))
      for (const auto& bind : b->bindings()) {
        if (bind.component == "Help" && bind.operation == "Add_Barrel_S") offer.barrels = b->id;
        if (bind.component == "Help" && bind.operation == "Add_Energy") offer.energy = b->id;
        // The hidden target may be an object that holds the offer's panel, since hiding a parent
        // takes the panel off screen too.
        if (closes(bind) && L.inside(offer.panel, bind.target)) offer.close = b->id;
      }
    if (!offer.panel.empty()) out.offers.push_back(offer);
  }
  return popups;
}

// Every button once: what each binding tells of the level.
void read_buttons(const SceneLayout& L, const std::set<std::string>& popups, const LayoutObject* exchange,
                  LevelLayout& out, LevelLayout::Exchange& x) {
  // What each advertising button brings: a kind (0-3), energy (4), the boost (5).
  static const std::map<std::string, int> kRewards = {{"More_Barrel_S", 0}, {"More_Crystal_S", 1},
                                                      {"More_Asteroid_S", 2}, {"More_Gold", 3},
                                                      {"More_Energy", 4},   {"Play_x2", 5}};
  // Where a single id is stored, a later matching button replaces an earlier one, so scene order
  // decides between duplicates; the list fields collect each match.
  for (const auto* b : L.buttons()) {
    for (const auto& bind : b->bindings()) {
      const std::string& op = bind.operation;
      if (bind.component == "Spaceman") {
        if (op == "Go_to_Deposit") out.station_button = b->id;
        if (op == "toGold") out.approach[LevelLayout::kGold] = b->id;
        if (op == "toMeteorite") out.approach[LevelLayout::kMeteorite] = b->id;
        if (op == "toCrystal") out.approach[LevelLayout::kCrystal] = b->id;
      } else if (bind.component == "Tutorial") {
        out.tutorial_buttons.push_back(b->id);
        out.tutorial = bind.target;
      } else if (bind.component == "Transfer_Resources") {
        if (op == "Enable_Transfer") out.cargo_open = b->id;
        // A button that does more than hide the cargo view is passed over, so closing the view
        // never sets off its other bindings.
        if (op == "Disable_Transfer" && b->bindings().size() == 1) out.cargo_close = b->id;
        if (op == "toNext_Text") out.launch_button = b->id;
        // Relies on read() having filled the lines with their operations already; with no lines,
        // no cargo button is recorded.
        for (auto& line : out.lines)
          if (op == line.op) line.button = b->id;
      } else if (bind.component == "AdsController") {
        if (auto it = kRewards.find(op); it != kRewards.end()) out.ad_buttons.emplace_back(b->id, it->second);
      } else if (closes(bind) && popups.count(bind.target) && L.inside(b->id, bind.target)) {
        // The button must lie within the pop-up it hides, which keeps out buttons elsewhere that
        // hide the same panel as a side effect.
        out.closers.emplace_back(bind.target, b->id);
      }
      // The checks below stand outside the else-if chain, so a binding already used above can
      // still describe the exchange.
      if (!exchange) continue;
      if (bind.component == "Exchange") {
        for (int k = 0; k < 4; ++k) {
          if (op == kGive[k]) x.give[k] = b->id;
          if (op == kReceive[k]) x.receive[k] = b->id;
        }
        if (op == "Play_Exchange") x.trade = b->id;
      }
      // The opener shows a panel that holds the exchange while lying outside that panel itself; a
      // button within could not be pressed while the panel is hidden.
      if (op == "SetActive" && bind.argument == "true" && L.inside(exchange->id, bind.target) &&
          !L.inside(b->id, bind.target)) {
        x.open = b->id;
        x.panel = bind.target;
      }
    }
  }
}

// Purchase panels: a price display with a buy button under it.
void read_panels(const SceneLayout& L, LevelLayout& out) {
  for (const auto* p : L.with("PriceCorection")) {
    LevelLayout::Panel panel;
    panel.id = p->id;
    for (int k = 0; k < 4; ++k) panel.price_labels[k] = p->ref("PriceCorection", kAmountLabels[k]);
    for (const auto* b : L.buttons(p->id))
      for (const auto& bind : b->bindings()) {
        if (bind.operation == "Buy") panel.buy = b->id;
        if (bind.operation == "needFree" || bind.operation == "voiFree") panel.free = b->id;
        if (closes(bind) && L.inside(p->id, bind.target)) panel.close = b->id;
      }
    // Panels are keyed by the price display's id, and one with no buy button is left out
    // altogether.
    if (!panel.buy.empty()) out.panels[panel.id] = panel;
  }
}

// The shop's elements; the chain that leads to the element opening the next
// level is bought whole.
void read_elements(const SceneLayout& L, LevelLayout& out) {
  for (const auto* e : L.with("BuyedCheck")) {
    LevelLayout::Element el;
    el.id = e->id;
    el.index = e->int_field("BuyedCheck", "Index");
    el.red = e->text_field("BuyedCheck", "Red");
    el.next = e->ref("BuyedCheck", "Next_Element");
    out.elements.push_back(el);
  }
  // Each element walks its own chain forward. With indices 56 -> 57 -> 58, all three walks reach
  // 58 and all three are marked; an element that comes after 58 is not, unless its links lead back
  // there.
  for (auto& e : out.elements) {
    std::set<std::string> seen;
    // The seen set ends the walk if the links form a loop. The pointers into out.elements stay
    // valid because the list is complete before this loop starts.
    for (const LevelLayout::Element* at = &e; at && seen.insert(at->id).second;) {
      if (at->index == kNextLevelElement) e.must = true;
      const LevelLayout::Element* next = nullptr;
      for (const auto& n : out.elements)
        if (n.id == at->next) next = &n;
      // Null when the next id matches no element, which ends the chain.
      at = next;
    }
  }
}

}  // namespace

LevelLayout LevelLayout::read(const SceneLayout& L) {
  LevelLayout out;
  read_controllers(L, out);
  const std::set<std::string> popups = read_popups(L, out);

  // The ship's cargo view: its lines get their buttons with the others.
  if (auto v = L.with("Transfer_Resources"); !v.empty()) {
    const LayoutObject& t = *v.front();
    out.cargo_panel = t.ref("Transfer_Resources", "Transfer_GUI");
    for (int i = 0; i < 5; ++i) {
      Line line;
      line.op = kLineOps[i];
      line.name = kLineNames[i];
      line.label = t.ref("Transfer_Resources", kLineLabels[i]);
      // Shipped and target are still 0 here, so full() is true for a line until real amounts are
      // filled in.
      out.lines.push_back(line);
    }
  }
  // The exchange panel, and the button that shows it.
  const auto exchanges = L.with("Exchange");
  Exchange x;
  read_buttons(L, popups, exchanges.empty() ? nullptr : exchanges.front(), out, x);
  if (!exchanges.empty()) {
    // Needs its own pass after read_buttons, because the panel's id is known only once the opener
    // has been found, and the close button may come earlier in the scene.
    for (const auto* b : L.buttons(x.panel))
      for (const auto& bind : b->bindings())
        if (closes(bind) && bind.target == x.panel) x.close = b->id;
    // Without trade, open and close buttons the exchange is not offered at all; missing give or
    // receive buttons do not prevent it, so those ids can be empty.
    if (!x.trade.empty() && !x.open.empty() && !x.close.empty()) out.exchange = x;
  }

  read_panels(L, out);
  read_elements(L, out);
  for (const auto* o : L.with("Turret_2")) {
    const std::string button = o->ref("Turret_2", "Button");
    // The time label may be empty; only a missing button drops the turret.
    if (!button.empty()) out.paid_turrets.emplace_back(button, o->ref("Turret_2", "_Time_Text"));
  }
  for (const auto* o : L.with("Barell")) out.barrels.push_back(o->id);
  for (const auto* o : L.with("Thief")) out.raiders.push_back(o->id);
  // Both thief components feed one list, so users of raiders cannot tell the two apart.
  for (const auto* o : L.with("Thief_Arena")) out.raiders.push_back(o->id);
  return out;
}

}  // namespace ob
