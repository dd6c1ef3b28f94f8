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
#include <vector>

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

// One seed's outcome, as the many-seeds run gathers it.
struct SeedOutcome {
  uint64_t seed = 0;
  bool ran = false;  // false: the run could not start (the error is in `note`)
  bool passed = false;
  double passed_at = -1;
  int purchases = 0;
  int thefts = 0;
  std::string note;
};

// The distribution over seeds: how many passed, then min, median and max of
// the time to pass (of the seeds that passed), the purchases and the thefts.
std::string seeds_summary(const SimOptions& options, const std::vector<SeedOutcome>& outcomes);

// `sim --seeds FIRST-LAST --jobs N`: plays every seed of the range, N at a
// time in processes of their own, and prints the distribution. Exit code 0
// when every seed passed, 1 when one did not, 2 when one could not run.
int sim_seeds_main(const SimOptions& options, uint64_t first, uint64_t last, int jobs, std::ostream& out,
                   std::ostream& err);

// The subcommand: runs, writes the files, prints the summary. Exit code 0
// when the level was passed, 1 when not, 2 when it could not run.
int sim_main(const SimOptions& options, std::ostream& out, std::ostream& err);

}  // namespace ob
