#pragma once
// What the autopilot knows of a level before it plays: the scene file read the
// way a player learns a screen, which label shows what, which button does
// what, which panel closes with which button. Read once per level.
#include "sim/sim_layout.hpp"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ob {

struct LevelLayout {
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
  struct Offer {
    std::string panel, close, barrels, energy;
  };
  struct Exchange {
    std::string panel, open, close, trade;
    std::array<std::string, 4> give, receive;
  };

  static LevelLayout read(const SceneLayout& scene);

  int level = 0;
  std::string passed_key;
  std::string ledger, astronaut, camera_rig, banner, banner_text, money_label, message_2;
  std::array<std::string, 4> carried_labels, deposit_labels, approach;
  std::string station_button, energy_label;
  std::vector<Element> elements;
  std::map<std::string, Panel> panels;
  std::string cargo_panel, cargo_open, cargo_close, launch_button;
  std::vector<Line> lines;  // barrel, crystal, meteorite, gold, energy
  std::vector<std::string> tutorial_buttons;
  std::string tutorial;
  std::vector<Offer> offers;
  std::vector<std::pair<std::string, std::string>> closers;  // panel, its close button
  std::vector<std::pair<std::string, int>> ad_buttons;       // button, what it brings
  std::string boost_label;
  std::optional<Exchange> exchange;
  std::vector<std::string> barrels;                               // loose barrel pickups
  std::vector<std::pair<std::string, std::string>> paid_turrets;  // button, time label
  std::vector<std::string> raiders;                               // thief objects
};

}  // namespace ob
