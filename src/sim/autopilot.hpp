#pragma once
// The autopilot plays a level the way a player does: it taps the ground,
// deposits, pickups and shop elements, presses the approach, panel, cargo and
// exchange buttons and closes the panels that pop up, all as driver commands.
// It sees what the screen shows (label texts, which objects are shown, where
// things stand) and the scene's layout; it never writes game state.
#include "sim/autopilot_layout.hpp"
#include "sim/autopilot_screen.hpp"
#include "sim/driver.hpp"
#include "sim/sim_report.hpp"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ob {

struct AutopilotOptions {
  bool ads = false;             // press advertising buttons and earn their rewards
  double max_seconds = 3600;    // game time after which the run gives up
  double sample_period = 10;    // game seconds between chart samples
  // Called now and then with the game seconds played (progress displays).
  std::function<void(double)> progress;
  // Sees every driver command before it runs (tests audit what is issued).
  std::function<void(const Json&)> on_command;
  // Checked every tick; true ends the run early (tests stop at a milestone).
  std::function<bool()> stop_when;
  // One line per decision, for following a run.
  std::function<void(const std::string&)> trace;
};

class Autopilot {
 public:
  Autopilot(Driver& driver, AutopilotOptions options);

  // Plays the level scene that is loaded until it is passed (its passed flag
  // is stored) or the time runs out.
  SimReport play_level();

  // Presses the level's button that returns to the main menu, then lets the
  // menu start. False when the scene offers no such button.
  bool return_to_menu();

 private:
  using Amounts = LevelLayout::Amounts;
  using Element = LevelLayout::Element;
  using Panel = LevelLayout::Panel;
  using Line = LevelLayout::Line;
  static constexpr int kBarrel = LevelLayout::kBarrel, kCrystal = LevelLayout::kCrystal,
                       kMeteorite = LevelLayout::kMeteorite, kGold = LevelLayout::kGold;

  void note(const std::string& what);

  double now() const { return screen_.now(); }
  void frames(int n) { screen_.frames(n); }

  // ---- reading the scene ----
  void learn_layout();
  void observe();
  static int limit(int k);

  // ---- waiting ----
  // Steps ticks until done() or the time is up; pop-ups are answered meanwhile.
  bool wait_until(const std::function<bool()>& done, double timeout);
  void idle(double seconds);
  void tick();
  void answer_popups();
  void answer_ads();
  void sample();
  void check_passed();
  void watch_raiders();
  bool time_up() const { return passed_ || now() >= options_.max_seconds; }

  // ---- tasks ----
  void round();
  Element* choose_target();
  bool read_price(Element& e);
  bool buy(Element& e);
  std::string open_element(Element& e);
  void close_panel(const std::string& panel);
  bool gather(int kind, int want);
  bool fetch_barrel();
  bool bank();
  bool ship();
  bool may_ship(int line) const;
  bool refresh_cargo();
  bool trade(int give, int receive);
  bool exchange_ready();
  bool trade_surplus(const Amounts& lacking);
  static long cost_of(const Element& e);
  bool available(Element& e);
  void keep_turrets_paid();
  std::optional<Amounts> cargo_needs() const;
  long cargo_left() const;
  bool must_buy_left() const;

  Driver& driver_;
  AutopilotOptions options_;
  Screen screen_;
  Touch touch_;
  std::optional<SceneLayout> layout_;
  LevelLayout level_;
  SimReport report_;
  double next_sample_ = 0;
  double next_ad_ = 0;
  double next_watch_ = 0;
  double next_popups_ = 0;
  double next_turret_ = 0;
  bool passed_ = false;
  bool stopped_ = false;     // the scene changed under the autopilot
  const Element* current_target_ = nullptr;
  bool cargo_known_ = false;

  // Seen state.
  Amounts carried_{}, deposits_{};
  int energy_ = 0, money_ = 0;
  std::set<std::string> opened_by_me_;
  std::map<std::string, double> barrel_skip_;  // unreachable pickups, until when
  std::array<double, 4> gather_skip_{};         // kinds whose deposit could not be reached, until when
  std::map<std::string, bool> raider_loaded_;
  std::set<std::string> bodies_seen_;
  std::set<std::string> body_templates_;
};

}  // namespace ob
