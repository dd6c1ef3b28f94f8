#pragma once
// The autopilot plays a level the way a player does: it taps the ground,
// deposits, pickups and shop elements, presses the approach, panel, cargo and
// exchange buttons and closes the panels that pop up, all as driver commands.
// It sees what the screen shows (label texts, which objects are shown, where
// things stand) and the scene's layout; it never writes game state.
#include "sim/driver.hpp"
#include "sim/sim_layout.hpp"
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
  enum Kind { kBarrel = 0, kCrystal, kMeteorite, kGold };
  using Amounts = std::array<int, 4>;

  struct Element {
    std::string id;
    int index = 0;
    std::string red;          // the material a locked element shows
    std::string next;         // the next element of its chain
    std::optional<Amounts> price;
    double retry_at = 0;      // gates closed: when to try again
    bool gone = false;        // bought (its marker removed)
    bool must = false;        // on the chain to the element that opens the next level
    bool gated = false;       // its last tap met the gates-closed banner
    int failures = 0;         // taps that opened nothing
  };
  struct Panel {
    std::string id;
    std::array<std::string, 4> price_labels;
    std::string buy, close, free;
  };
  struct Line {
    std::string op, name, button, label;
    int shipped = 0, target = 0;
    bool full() const { return shipped >= target; }
  };

  void note(const std::string& what);

  // ---- driver ----
  Json cmd(const Json& c);
  bool ok(const Json& c) { return cmd(c).value("ok", false); }
  void frames(int n);
  bool shown(const std::string& id);
  bool exists(const std::string& id);
  std::string text(const std::string& label);
  int number(const std::string& label);  // the leading integer of a label
  glm::vec3 position(const std::string& id);
  bool press(const std::string& button);
  bool interactable(const std::string& button);

  // ---- looking and tapping ----
  bool tap_object(const std::string& id);
  std::vector<glm::vec3> collider_points(const std::string& id);
  bool tap_ground(glm::vec3 point);
  bool pan_towards(glm::vec3 point, glm::vec2 screen_goal);
  std::optional<glm::vec3> view_centre();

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
  bool time_up() const { return passed_ || now_ >= options_.max_seconds; }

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
  std::optional<SceneLayout> layout_;
  SimReport report_;
  double now_ = 0;
  double next_sample_ = 0;
  double next_ad_ = 0;
  double next_watch_ = 0;
  double next_popups_ = 0;
  double next_turret_ = 0;
  double report_start_ = 0;  // world time when the level started
  bool passed_ = false;
  bool stopped_ = false;     // the scene changed under the autopilot
  const Element* current_target_ = nullptr;

  // Layout.
  std::string ledger_, astronaut_, camera_rig_, banner_, banner_text_, money_label_, message_2_;
  std::array<std::string, 4> carried_labels_, deposit_labels_, approach_;
  std::string station_button_, energy_label_;
  std::vector<Element> elements_;
  std::map<std::string, Panel> panels_;
  std::string cargo_panel_, cargo_open_, cargo_close_, launch_button_;
  std::vector<Line> lines_;  // barrel, crystal, meteorite, gold, energy
  std::vector<std::string> tutorial_buttons_;
  std::string tutorial_;
  struct Offer { std::string panel, close, barrels, energy; };
  std::vector<Offer> offers_;
  std::vector<std::pair<std::string, std::string>> closers_;  // panel, its close button
  std::vector<std::pair<std::string, int>> ad_buttons_;  // button, what it brings
  std::string boost_label_;
  struct Exchange { std::string panel, open, close, trade; std::array<std::string, 4> give, receive; };
  std::optional<Exchange> exchange_;
  std::vector<std::string> barrels_;  // loose barrel pickups
  std::vector<std::pair<std::string, std::string>> paid_turrets_;  // button, time label
  std::vector<std::string> raiders_;  // thief objects
  std::string passed_key_;
  bool cargo_known_ = false;
  std::string last_tap_error_;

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
