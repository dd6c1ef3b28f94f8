#include "sim/autopilot.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ob {

namespace {

constexpr int kTickFrames = 12;          // decisions five times a second
constexpr int kShipStep = 100;           // a cargo press ships this much
constexpr int kDoneFlag = 777;

float flat_distance(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

}  // namespace

Autopilot::Autopilot(Driver& driver, AutopilotOptions options)
    : driver_(driver),
      options_(std::move(options)),
      screen_(driver, options_.on_command),
      touch_(screen_, [this] { return time_up(); }) {}

int Autopilot::limit(int k) {
  static constexpr int kLimits[4] = {10, 15, 20, 15};
  return kLimits[k];
}

void Autopilot::note(const std::string& what) {
  if (options_.trace) options_.trace(clock_text(now()) + " " + what);
}

// ---- reading the scene ----------------------------------------------------------------------

void Autopilot::learn_layout() {
  const std::string scene = driver_.engine().active_scene();
  std::string error;
  layout_ = SceneLayout::read(driver_.engine().config().scenes_dir / (scene + ".json"), &error);
  report_.scene = scene;
  if (!layout_) {
    report_.notes.push_back("the scene's layout could not be read: " + error);
    return;
  }
  level_ = LevelLayout::read(*layout_);
  report_.level = level_.level;
  touch_.set_level(&*layout_, level_.camera_rig, level_.astronaut);
}

void Autopilot::observe() {
  for (int k = 0; k < 4; ++k) {
    carried_[k] = screen_.number(level_.carried_labels[k]);
    deposits_[k] = screen_.number(level_.deposit_labels[k]);
  }
  energy_ = screen_.number(level_.energy_label);
  if (!level_.money_label.empty()) money_ = screen_.number(level_.money_label);
}

// ---- waiting --------------------------------------------------------------------------------

void Autopilot::tick() {
  frames(kTickFrames);
  if (driver_.engine().active_scene() != report_.scene) {
    stopped_ = true;
    return;
  }
  if (now() >= next_popups_) {
    answer_popups();
    next_popups_ = now() + 0.5;
  }
  if (options_.ads && now() >= next_ad_) answer_ads();
  if (now() >= next_turret_) {
    keep_turrets_paid();
    next_turret_ = now() + 5;
  }
  if (now() >= next_watch_) {
    watch_raiders();
    next_watch_ = now() + 1;
  }
  if (now() >= next_sample_) sample();
  if (options_.stop_when && options_.stop_when()) stopped_ = true;
}

bool Autopilot::wait_until(const std::function<bool()>& done, double timeout) {
  const double until = now() + timeout;
  while (!time_up() && !stopped_) {
    if (done()) return true;
    if (now() >= until) return false;
    tick();
  }
  return false;
}

void Autopilot::idle(double seconds) {
  wait_until([] { return false; }, seconds);
}

void Autopilot::answer_popups() {
  // An advertisement on screen: the viewer earns a rewarded one only when told to.
  const Json ad = screen_.cmd({{"op", "ad"}, {"action", "state"}});
  if (ad.value("ok", false) && ad["ad"].is_object()) {
    if (options_.ads && ad["ad"].value("format", std::string()) == "rewarded" && !ad["ad"].value("reward_earned", true))
      if (screen_.ok({{"op", "ad"}, {"action", "earn"}})) ++report_.ads_watched;
    screen_.cmd({{"op", "ad"}, {"action", "close"}});
  }
  if (!level_.tutorial.empty() && !screen_.exists(level_.tutorial)) {
    level_.tutorial.clear();  // finished for good
    level_.tutorial_buttons.clear();
  }
  for (const auto& b : level_.tutorial_buttons)
    if (screen_.shown(b)) screen_.press(b);
  for (const auto& offer : level_.offers) {
    if (!screen_.shown(offer.panel)) continue;
    // The gift is followed by an interstitial advertisement: declined unless told to.
    if (options_.ads) {
      const bool energy_wanted = level_.lines.size() == 5 && !level_.lines[4].full();
      note("take the help offer's gift");
      screen_.press(energy_wanted && !offer.energy.empty() ? offer.energy : offer.barrels);
    } else if (!offer.close.empty()) {
      note("decline the help offer");
      screen_.press(offer.close);
    }
  }
  for (const auto& [panel, close] : level_.closers)
    if (!opened_by_me_.count(panel) && screen_.shown(panel)) screen_.press(close);
}

// With advertisements allowed: the boost while it is off, else the reward
// the next purchase or the ship lacks most.
void Autopilot::answer_ads() {
  next_ad_ = now() + 20;
  observe();
  const bool boosted = !level_.boost_label.empty() && screen_.text(level_.boost_label) == "Actively";
  std::array<double, 6> want{};
  const auto cargo = cargo_needs();
  for (int k = 0; k < 4; ++k) {
    const int price = current_target_ && current_target_->price ? (*current_target_->price)[k] : 0;
    const int ship = cargo ? (*cargo)[k] : 0;
    want[k] = std::max(0, price + ship - deposits_[k] - carried_[k]);
  }
  if (level_.lines.size() == 5 && cargo_known_) want[4] = std::max(0, level_.lines[4].target - level_.lines[4].shipped - energy_) * 10.0;
  want[5] = boosted || level_.boost_label.empty() ? 0 : 1e9;
  std::string best;
  double best_want = 0;
  for (const auto& [button, reward] : level_.ad_buttons) {
    if (want[reward] <= best_want || !screen_.shown(button) || !screen_.interactable(button)) continue;
    best = button;
    best_want = want[reward];
  }
  if (best.empty() || !screen_.press(best)) return;
  frames(1);
  answer_popups();
}

// Money has one use: keeping the paid turrets firing. A press is refused
// (and costs nothing) while the money does not cover it.
void Autopilot::keep_turrets_paid() {
  for (const auto& [button, time_label] : level_.paid_turrets)
    if (screen_.shown(button) && screen_.interactable(button) && screen_.number(time_label) <= 0) screen_.press(button);
}

void Autopilot::sample() {
  observe();
  SimSample s;
  s.time = std::round(now() * 100) / 100;
  s.deposits = deposits_;
  s.energy = energy_;
  s.money = money_;
  report_.samples.push_back(s);
  next_sample_ = (std::floor(now() / options_.sample_period) + 1) * options_.sample_period;
  if (options_.progress) options_.progress(now());
}

void Autopilot::check_passed() {
  const Json a = screen_.cmd({{"op", "store_get"}, {"key", level_.passed_key}});
  if (a.value("ok", false) && a.value("value", 0) == kDoneFlag && !passed_) {
    passed_ = true;
    report_.passed = true;
    report_.passed_at = std::round(now() * 100) / 100;
  }
}

// Raiders seen carrying loot off, and bodies left where they were shot.
void Autopilot::watch_raiders() {
  if (!layout_) return;
  for (const auto& id : level_.raiders) {
    const LayoutObject* o = layout_->find(id);
    if (!o) continue;
    std::vector<std::string> loot = o->refs("Thief", "Barrel_S");
    if (auto drop = o->ref("Thief_Arena", "Drop"); !drop.empty()) loot.push_back(drop);
    bool loaded = false;
    const bool out = screen_.shown(id);
    if (out)
      for (const auto& l : loot) loaded = loaded || screen_.shown(l);
    bool& was = raider_loaded_[id];
    if (was && !out) ++report_.thefts;  // left the base with its load
    if (out) was = loaded;
    else was = false;
    const std::string body = o->ref("Thief", "Thief_Dead_Template").empty() ? o->ref("Thief_Arena", "Thief_Dead_Template")
                                                                             : o->ref("Thief", "Thief_Dead_Template");
    if (!body.empty()) body_templates_.insert(body);
  }
  for (const auto& tpl : body_templates_) {
    const LayoutObject* t = layout_->find(tpl);
    if (!t) continue;
    const Json a = screen_.cmd({{"op", "find"}, {"name", t->name}});
    if (!a.value("ok", false)) continue;
    for (const auto& o : a["objects"]) {
      const std::string id = o.value("id", std::string());
      if (id != tpl && id.find('#') != std::string::npos) bodies_seen_.insert(id);
    }
  }
  report_.kills = static_cast<int>(bodies_seen_.size());
}

// ---- tasks ----------------------------------------------------------------------------------

std::optional<Autopilot::Amounts> Autopilot::cargo_needs() const {
  if (level_.lines.size() != 5 || !cargo_known_) return std::nullopt;
  Amounts n{};
  for (int k = 0; k < 4; ++k) n[k] = level_.lines[k].full() ? 0 : std::max(0, level_.lines[k].target - level_.lines[k].shipped);
  return n;
}

long Autopilot::cost_of(const Element& e) {
  long cost = 0;
  if (e.price)
    for (int k = 0; k < 4; ++k) cost += (*e.price)[k] * (k == kBarrel ? 2 : 1);  // oil is scarcer
  return cost;
}

// Whether an element can be opened now, as its colour shows: the locked ones
// wear the red of their chain. An element no longer there is marked gone.
bool Autopilot::available(Element& e) {
  const Json v = screen_.cmd({{"op", "view"}, {"object", e.id}});
  if (!v.value("ok", false)) {
    e.gone = true;
    return false;
  }
  return e.red.empty() || !v.value("material", Json()).is_string() || v["material"].get<std::string>() != e.red;
}

// What is left to ship of the four resources (unknown before the cargo was read).
long Autopilot::cargo_left() const {
  const auto n = cargo_needs();
  if (!n) return std::numeric_limits<long>::max();
  long left = 0;
  for (int v : *n) left += v;
  return left;
}

// The cheapest element worth its price: one on the way to the element that
// opens the next level, or one that costs less than what is left to ship
// (dearer ones would not pay for themselves before the level is passed).
// While that way is behind a closed gate, anything may be what opens it.
Autopilot::Element* Autopilot::choose_target() {
  Element* best = nullptr;
  long best_cost = std::numeric_limits<long>::max();
  bool gated = false;
  for (const auto& e : level_.elements) gated = gated || (e.must && !e.gone && e.gated);
  const long left = gated ? std::numeric_limits<long>::max() : cargo_left();
  for (auto& e : level_.elements) {
    if (e.gone || !e.price || e.retry_at > now()) continue;
    const long cost = cost_of(e);
    if ((!e.must && cost > left) || cost >= best_cost || !available(e)) continue;
    best_cost = cost;
    best = &e;
  }
  return best;
}

bool Autopilot::must_buy_left() const {
  for (const auto& e : level_.elements)
    if (e.must && !e.gone) return true;
  return false;
}

std::string Autopilot::open_element(Element& e) {
  for (const auto& id : std::set<std::string>(opened_by_me_)) close_panel(id);
  answer_popups();
  if (!screen_.exists(e.id)) {
    e.gone = true;
    return {};
  }
  if (!touch_.tap_object(e.id)) {
    note("  cannot tap " + e.id + ": " + touch_.last_error());
    ++e.failures;
    e.retry_at = now() + std::min(120, 20 * e.failures);
    frames(1);  // a failed look still takes the player a moment
    return {};
  }
  frames(1);
  for (const auto& [id, panel] : level_.panels)
    if (screen_.shown(id)) {
      opened_by_me_.insert(id);
      e.gated = false;
      e.failures = 0;
      return id;
    }
  if (screen_.shown(level_.banner) && screen_.text(level_.banner_text).find("gates") != std::string::npos) {
    e.retry_at = now() + 30;
    e.gated = true;
    return {};
  }
  // Locked behind its predecessor (the notice shows), or the tap went astray.
  note("  the tap on " + e.id + " opened nothing");
  ++e.failures;
  e.retry_at = now() + std::min(60, (screen_.shown(level_.message_2) ? 10 : 5) * e.failures);
  return {};
}

void Autopilot::close_panel(const std::string& id) {
  auto it = level_.panels.find(id);
  if (id == level_.cargo_panel) screen_.press(level_.cargo_close);
  else if (it != level_.panels.end()) screen_.press(it->second.close);
  else if (level_.exchange && id == level_.exchange->panel) screen_.press(level_.exchange->close);
  opened_by_me_.erase(id);
  frames(1);
}

bool Autopilot::read_price(Element& e) {
  const std::string panel = open_element(e);
  if (panel.empty()) return false;
  Amounts price{};
  for (int k = 0; k < 4; ++k) price[k] = screen_.number(level_.panels[panel].price_labels[k]);
  e.price = price;
  close_panel(panel);
  return true;
}

bool Autopilot::buy(Element& e) {
  const std::string panel = open_element(e);
  if (panel.empty()) return false;
  const Panel& p = level_.panels[panel];
  Amounts price{};
  for (int k = 0; k < 4; ++k) price[k] = screen_.number(p.price_labels[k]);
  e.price = price;
  bool affordable = true;
  observe();
  for (int k = 0; k < 4; ++k) affordable = affordable && deposits_[k] >= price[k];
  bool free = false;
  if (affordable) {
    screen_.press(p.buy);
    frames(1);
  } else if (options_.ads && !p.free.empty() && screen_.interactable(p.free)) {
    // The free unlock shows a rewarded advertisement; its reward buys the element 1.5 s later.
    screen_.press(p.free);
    frames(1);
    answer_popups();
    free = true;
    wait_until([&] { return !screen_.exists(e.id); }, 3);
  }
  if (screen_.exists(e.id)) {
    close_panel(panel);
    return false;
  }
  opened_by_me_.erase(panel);
  e.gone = true;
  SimPurchase rec;
  rec.time = std::round(now() * 100) / 100;
  rec.element = e.id;
  rec.index = e.index;
  rec.price = price;
  rec.free = free;
  report_.purchases.push_back(rec);
  // A shared panel may still be shown for the next element; close whatever is left open.
  if (screen_.shown(panel)) close_panel(panel);
  return true;
}

bool Autopilot::refresh_cargo() {
  if (level_.cargo_open.empty() || level_.lines.size() != 5) return false;
  if (!screen_.shown(level_.cargo_panel)) {
    if (!screen_.press(level_.cargo_open)) return false;
    opened_by_me_.insert(level_.cargo_panel);
    frames(1);
  }
  for (auto& line : level_.lines) {
    const auto n = numbers_in(screen_.text(line.label));
    if (n.size() >= 2) {
      line.shipped = n[0];
      line.target = n[1];
    }
  }
  cargo_known_ = true;
  return true;
}

// Whether a press of line i ships what can be spared: not what the next
// purchase needs, and not the press that passes the level before the element
// that opens the next level is bought.
bool Autopilot::may_ship(int i) const {
  const Line& line = level_.lines[i];
  if (line.full() || line.button.empty()) return false;
  const int have = i < 4 ? deposits_[i] : energy_;
  // Energy goes to the ship as soon as a hundred is there: machines that
  // starve a moment start again by themselves.
  const int keep = i < 4 && current_target_ && current_target_->price ? (*current_target_->price)[i] : 0;
  if (have - keep < kShipStep) return false;
  int open_lines = 0;
  for (const auto& l : level_.lines) open_lines += l.full() ? 0 : 1;
  return !(open_lines == 1 && line.shipped + kShipStep >= line.target && must_buy_left());
}

bool Autopilot::ship() {
  if (!refresh_cargo()) return false;
  bool any = false;
  for (int i = 0; i < 5 && !passed_; ++i) {
    Line& line = level_.lines[i];
    for (int presses = 0; presses < 50 && !line.full(); ++presses) {
      observe();
      if (!may_ship(i)) break;
      if (!screen_.press(line.button)) break;
      frames(1);
      const auto n = numbers_in(screen_.text(line.label));
      if (n.size() < 2 || n[0] == line.shipped) break;  // refused
      line.shipped = n[0];
      line.target = n[1];
      any = true;
      SimShipment s;
      s.time = std::round(now() * 100) / 100;
      s.line = line.name;
      s.shipped = line.shipped;
      report_.shipments.push_back(s);
      check_passed();
      if (passed_) break;
    }
  }
  // A launch offered on the cargo view ends the level at once.
  if (!passed_ && screen_.shown(level_.launch_button) && !must_buy_left() && screen_.interactable(level_.launch_button)) {
    note("launch");
    screen_.press(level_.launch_button);
    frames(1);
  }
  check_passed();
  if (!passed_ && screen_.shown(level_.cargo_panel)) close_panel(level_.cargo_panel);
  opened_by_me_.erase(level_.cargo_panel);
  return any;
}

bool Autopilot::gather(int kind, int want) {
  if (level_.approach[kind].empty() || !screen_.press(level_.approach[kind])) return false;
  const int start = carried_[kind];
  StuckWatch stuck(now(), screen_.position(level_.astronaut), start);
  wait_until(
      [&] {
        const int c = screen_.number(level_.carried_labels[kind]);
        stuck.count(now(), c);
        stuck.see(now(), screen_.position(level_.astronaut));
        return c >= want || c >= limit(kind) || (stuck.unchanged_for(now()) > 6 && stuck.still_for(now()) > 3);
      },
      120);
  observe();
  return carried_[kind] > start;
}

bool Autopilot::fetch_barrel() {
  const glm::vec3 me = screen_.position(level_.astronaut);
  std::string best;
  float best_d = std::numeric_limits<float>::max();
  glm::vec3 best_p{0};
  for (const auto& id : level_.barrels) {
    if (auto it = barrel_skip_.find(id); it != barrel_skip_.end() && it->second > now()) continue;
    if (!screen_.shown(id)) continue;
    const glm::vec3 p = screen_.position(id);
    const float d = flat_distance(p, me);
    if (d < best_d) {
      best_d = d;
      best = id;
      best_p = p;
    }
  }
  if (best.empty()) return false;
  note("fetch " + best);
  if (!touch_.tap_ground(best_p)) {
    note("  no ground to tap next to it");
    barrel_skip_[best] = now() + 60;
    return false;
  }
  const int before = screen_.number(level_.carried_labels[kBarrel]);
  StuckWatch stuck(now(), screen_.position(level_.astronaut));
  const bool got = wait_until(
      [&] {
        if (!screen_.shown(best) || screen_.number(level_.carried_labels[kBarrel]) > before) return true;
        stuck.see(now(), screen_.position(level_.astronaut));
        return stuck.still_for(now()) > 1.5;
      },
      40);
  observe();
  if (carried_[kBarrel] > before) return true;
  note("  not picked up");
  if (!got || screen_.shown(best)) barrel_skip_[best] = now() + 30;
  return false;
}

bool Autopilot::bank() {
  if (level_.station_button.empty() || !screen_.press(level_.station_button)) return false;
  StuckWatch stuck(now(), screen_.position(level_.astronaut));
  wait_until(
      [&] {
        int total = 0;
        for (int k = 0; k < 4; ++k) total += screen_.number(level_.carried_labels[k]);
        stuck.count(now(), total);
        stuck.see(now(), screen_.position(level_.astronaut));
        return total == 0 || (stuck.unchanged_for(now()) > 4 && stuck.still_for(now()) > 3);
      },
      90);
  observe();
  return carried_[0] + carried_[1] + carried_[2] + carried_[3] == 0;
}

// A kind nobody will want any more pays for one that is lacking, ten for a
// hundred: what is wanted is the rest of the cargo and the price of every
// element still worth buying.
bool Autopilot::trade_surplus(const Amounts& lacking) {
  if (!exchange_ready()) return false;
  Amounts wanted{};
  const auto left = cargo_needs();
  for (int k = 0; k < 4; ++k) wanted[k] = left ? (*left)[k] : 0;
  const long cargo = cargo_left();
  for (const auto& e : level_.elements)
    if (!e.gone && e.price && (e.must || cost_of(e) <= cargo))
      for (int k = 0; k < 4; ++k) wanted[k] += (*e.price)[k];
  int give = -1, receive = -1, most = 0, lack = 0;
  for (int k = 0; k < 4; ++k) {
    if (deposits_[k] - wanted[k] >= kShipStep && deposits_[k] - wanted[k] > most) {
      give = k;
      most = deposits_[k] - wanted[k];
    }
    if (lacking[k] > lack) {
      receive = k;
      lack = lacking[k];
    }
  }
  if (give < 0 || receive < 0 || give == receive) return false;
  note("trade kind " + std::to_string(give) + " for kind " + std::to_string(receive));
  return trade(give, receive);
}

bool Autopilot::exchange_ready() {
  return level_.exchange && cargo_known_ && screen_.shown(level_.exchange->open) && screen_.interactable(level_.exchange->open);
}

bool Autopilot::trade(int give, int receive) {
  if (!level_.exchange || level_.exchange->give[give].empty() || level_.exchange->receive[receive].empty()) return false;
  if (!screen_.press(level_.exchange->open)) return false;
  opened_by_me_.insert(level_.exchange->panel);
  frames(1);
  screen_.press(level_.exchange->give[give]);
  screen_.press(level_.exchange->receive[receive]);
  const int before = screen_.number(level_.deposit_labels[give]);
  screen_.press(level_.exchange->trade);
  frames(1);
  const bool done = screen_.number(level_.deposit_labels[give]) < before;
  close_panel(level_.exchange->panel);
  return done;
}

// One decision: ship what can be spared, buy, learn a price, gather or bank.
void Autopilot::round() {
  observe();
  if (!cargo_known_ && !level_.cargo_open.empty()) {
    refresh_cargo();
    close_panel(level_.cargo_panel);
  }
  Element* target = choose_target();
  current_target_ = target;
  const auto cargo = cargo_needs();

  // Ship by hundreds what the next purchase does not need.
  if (level_.lines.size() == 5 && cargo_known_) {
    bool can_ship = false;
    for (int i = 0; i < 5; ++i) can_ship = can_ship || may_ship(i);
    if (can_ship) {
      note("ship");
      ship();
      return;
    }
  }

  if (target) {
    bool affordable = true;
    for (int k = 0; k < 4; ++k) affordable = affordable && deposits_[k] >= (*target->price)[k];
    if (affordable) {
      note("buy " + target->id);
      if (!buy(*target)) note("  not bought");
      return;
    }
  }

  // Learn the price of every element that can be opened.
  for (auto& e : level_.elements) {
    if (e.gone || e.price || e.retry_at > now() || !available(e)) continue;
    note("read the price of " + e.id);
    if (!read_price(e)) note("  no panel");
    return;
  }

  // What is still wanted in the deposits: the target first, then the ship's lines.
  Amounts buy_short{}, all_short{};
  for (int k = 0; k < 4; ++k) {
    const int price = target ? (*target->price)[k] : 0;
    buy_short[k] = std::max(0, price - deposits_[k] - carried_[k]);
    int ship_left = cargo ? (*cargo)[k] : 0;
    if (ship_left > 0) ship_left = std::max(0, ship_left + price - deposits_[k] - carried_[k]);
    all_short[k] = std::max(buy_short[k], ship_left);
  }
  auto pick = [&](const Amounts& shortage) -> int {
    int best = -1, best_short = 0;
    for (int k = kCrystal; k <= kGold; ++k)
      if (shortage[k] > 0 && carried_[k] < limit(k) && !level_.approach[k].empty() && gather_skip_[k] <= now() &&
          shortage[k] > best_short) {
        best = k;
        best_short = shortage[k];
      }
    return best;
  };
  auto dig = [&](int kind, const Amounts& shortage, const char* what) {
    const int want = std::min(limit(kind), carried_[kind] + shortage[kind]);
    note("gather kind " + std::to_string(kind) + " up to " + std::to_string(want) + " for " + what);
    if (gather(kind, want)) return true;
    note("  nothing gathered");
    gather_skip_[kind] = now() + 45;  // out of reach for now (a gate, a thief in the way)
    return false;
  };
  const int load = carried_[0] + carried_[1] + carried_[2] + carried_[3];
  bool target_short = false;
  for (int k = 0; k < 4; ++k) target_short = target_short || buy_short[k] > 0;
  // The next purchase first: dig what it lacks, bank as soon as the load covers it
  // or nothing more of it fits.
  if (target && target_short) {
    if (const int kind = pick(buy_short); kind >= 0) {
      if (dig(kind, buy_short, target->id.c_str())) return;
    } else if (buy_short[kBarrel] > 0 && carried_[kBarrel] < limit(kBarrel) && fetch_barrel()) {
      return;
    }
  }
  bool target_carried = target != nullptr;
  for (int k = 0; k < 4; ++k) target_carried = target_carried && buy_short[k] == 0;
  if (load > 0 && (target_carried || (target && target_short && pick(buy_short) < 0 && carried_[kBarrel] == 0 &&
                                      buy_short[kBarrel] == 0))) {
    note("bank for " + target->id);
    bank();
    return;
  }
  if (trade_surplus(all_short)) return;
  // Then the ship's lines.
  if (const int kind = pick(all_short); kind >= 0 && dig(kind, all_short, "the ship")) return;
  if (all_short[kBarrel] > 0 && carried_[kBarrel] < limit(kBarrel) && fetch_barrel()) return;
  if (load > 0) {
    note("bank");
    bank();
    return;
  }
  note("wait");
  idle(2);
}

SimReport Autopilot::play_level() {
  report_ = SimReport();
  report_.ads = options_.ads;
  report_.seed = driver_.engine().config().seed;
  screen_.start_clock();  // the level's clock
  next_sample_ = 0;
  learn_layout();
  if (!layout_ || level_.ledger.empty()) {
    report_.notes.push_back("the scene has no ledger; nothing to play");
    return report_;
  }
  sample();
  check_passed();
  while (!time_up() && !stopped_) {
    round();
    if (!passed_ && cargo_known_) {
      bool all_full = true;
      for (const auto& l : level_.lines) all_full = all_full && l.full();
      // Full lines pass the level with the next press, even a refused one.
      if (all_full && !must_buy_left() && refresh_cargo()) {
        screen_.press(level_.lines.back().button);
        frames(1);
        check_passed();
        if (!passed_) close_panel(level_.cargo_panel);
      }
    }
  }
  if (stopped_ && !passed_ && driver_.engine().active_scene() != report_.scene)
    report_.notes.push_back("the scene changed to " + driver_.engine().active_scene());
  if (!passed_ && !stopped_) report_.notes.push_back("the level was not passed within " + clock_text(options_.max_seconds));
  observe();
  report_.duration = std::round(now() * 100) / 100;
  report_.final_state.time = report_.duration;
  report_.final_state.deposits = deposits_;
  report_.final_state.energy = energy_;
  report_.final_state.money = money_;
  sample();
  return report_;
}

bool Autopilot::return_to_menu() {
  if (!layout_) return false;
  for (const auto* b : layout_->buttons())
    for (const auto& bind : b->bindings())
      if ((bind.component == "GameController" && bind.operation == "to_MainMenu") ||
          (bind.component == "Reset_Game" && bind.operation == "to_Main_Menu")) {
        // In a closed menu panel, the player opens the panel first.
        if (!screen_.shown(b->id))
          for (const auto* opener : layout_->buttons())
            for (const auto& o : opener->bindings())
              if (o.operation == "SetActive" && o.argument == "true" && layout_->inside(b->id, o.target) &&
                  !layout_->inside(opener->id, o.target) && screen_.press(opener->id))
                frames(1);
        if (!screen_.press(b->id)) continue;
        frames(2);
        return driver_.engine().active_scene() == "Main Menu";
      }
  return false;
}

}  // namespace ob
