#pragma once
// `orebase sim`: the autopilot plays a level headless, as fast as the machine
// allows, and reports how it went. The save is kept in memory, or with a data
// directory written there, so that `orebase play --data-dir DIR` opens the
// autopilot's end state (for screenshots and bug reports).
#include "sim/sim_report.hpp"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>

namespace ob {

struct SimOptions {
  int level = 1;  // 1 or 2
  uint64_t seed = 1;
  bool ads = false;
  double max_minutes = 0;  // 0: twice the time the level is meant to take
  std::filesystem::path scenes_dir;
  std::filesystem::path data_dir;     // when set, the save goes to <data_dir>/save.db, which must be empty
  std::filesystem::path report_file;  // JSON, when set
  std::filesystem::path chart_file;   // SVG, when set
  bool progress = false;              // draw a progress bar on the error stream
  bool trace = false;                 // print the autopilot's decisions on the error stream
};

// Plays "Level_<level>" from an empty save; `progress_out` receives a
// progress bar when set. A data directory whose save already holds keys is
// refused (the run would mix into a player's game): the report then has no
// samples and says why in its notes.
SimReport run_sim(const SimOptions& options, std::ostream* progress_out);

// The subcommand: runs, writes the files, prints the summary. Exit code 0
// when the level was passed, 1 when not, 2 when it could not run.
int sim_main(const SimOptions& options, std::ostream& out, std::ostream& err);

}  // namespace ob
