#pragma once
// What an autopilot run of a level produced: the time to pass it, each
// purchase and shipment, thefts and kills, and the course of the deposits,
// energy and money. Written as JSON, a text summary and an SVG chart.
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ob {

struct SimSample {
  double time = 0;                 // game seconds since the level started
  std::array<int, 4> deposits{};   // barrel, crystal, meteorite, gold
  int energy = 0;
  int money = 0;
  friend bool operator==(const SimSample&, const SimSample&) = default;
};

struct SimPurchase {
  double time = 0;
  std::string element;  // object id of the shop element
  int index = 0;        // its purchase key
  std::array<int, 4> price{};
  bool free = false;    // unlocked by an advertisement
  friend bool operator==(const SimPurchase&, const SimPurchase&) = default;
};

struct SimShipment {
  double time = 0;
  std::string line;  // "Barrel_S", "Crystal_S", "Meteorit_S", "Gold_S", "Energy"
  int shipped = 0;   // the line's amount after the press
  friend bool operator==(const SimShipment&, const SimShipment&) = default;
};

struct SimReport {
  std::string scene;
  int level = 0;  // the ledger's level number (0 for the first level)
  uint64_t seed = 0;
  bool ads = false;
  bool passed = false;
  double passed_at = -1;  // game seconds; -1 when not passed
  double duration = 0;    // game seconds played
  std::vector<SimPurchase> purchases;
  std::vector<SimShipment> shipments;
  int thefts = 0;       // raids that took something (lost whether the raider escapes or is shot)
  int kills = 0;        // raiders shot dead
  int ads_watched = 0;  // rewarded advertisements earned
  std::vector<std::string> notes;  // what the autopilot could not do
  SimSample final_state;
  std::vector<SimSample> samples;

  nlohmann::json to_json() const;
  std::string summary() const;
  // Deposits, energy and money over game time, with axes and a legend.
  std::string svg_chart() const;
  friend bool operator==(const SimReport&, const SimReport&) = default;
};

// "12:34" for game seconds.
std::string clock_text(double seconds);

}  // namespace ob
