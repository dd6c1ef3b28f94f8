#include "sim/sim_command.hpp"

#include "platform/engine.hpp"
#include "platform/store.hpp"
#include "sim/autopilot.hpp"
#include "sim/driver.hpp"

#include <cmath>
#include <fstream>
#include <iostream>

namespace ob {

namespace {

void draw_bar(std::ostream& out, double seconds, double limit) {
  constexpr int kWidth = 40;
  const double f = limit > 0 ? std::min(1.0, seconds / limit) : 0;
  const int filled = static_cast<int>(f * kWidth);
  out << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] " << clock_text(seconds) << " / "
      << clock_text(limit) << " game time" << std::flush;
}

bool write_file(const std::filesystem::path& path, const std::string& text, std::ostream& err) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  f.close();
  if (!f) {
    err << "orebase sim: cannot write " << path.string() << "\n";
    return false;
  }
  return true;
}

}  // namespace

SimReport run_sim(const SimOptions& options, std::ostream* progress_out) {
  const std::string scene = "Level_" + std::to_string(options.level);
  MemoryStore memory;
  std::unique_ptr<SqliteStore> file;
  if (!options.data_dir.empty()) {
    std::string error;
    const std::filesystem::path dir = resolve_data_dir(options.data_dir, &error);
    if (error.empty()) {
      file = SqliteStore::open(store_path(dir), &error);
      if (!file) error = "cannot open the save: " + error;
    }
    if (file && !file->entries().empty())
      error = store_path(dir).string() + " already holds a save; the autopilot starts from an empty one " +
              "(give a new folder, or empty this one with `orebase store reset --data-dir \"" + dir.string() + "\"`)";
    if (!error.empty()) {
      SimReport refused;
      refused.scene = scene;
      refused.seed = options.seed;
      refused.notes.push_back(error);
      return refused;
    }
  }
  SaveStore& store = file ? static_cast<SaveStore&>(*file) : memory;
  EngineConfig config;
  config.scenes_dir = options.scenes_dir;
  config.seed = options.seed;
  config.headless = true;
  config.network = true;  // the run must not depend on the machine's network
  if (file) config.data_dir = options.data_dir;  // the embedded tree (rubies) goes next to the save
  Engine engine(config, store);
  Driver driver(engine);

  const double limit = (options.max_minutes > 0 ? options.max_minutes : (options.level == 2 ? 180 : 90)) * 60;
  AutopilotOptions ap;
  ap.ads = options.ads;
  ap.max_seconds = limit;
  if (options.trace) ap.trace = [](const std::string& line) { std::cerr << line << "\n"; };
  if (progress_out && !options.trace) ap.progress = [progress_out, limit](double t) { draw_bar(*progress_out, t, limit); };

  SimReport report;
  std::string error;
  if (!engine.load_scene(scene, &error)) {
    report.scene = scene;
    report.notes.push_back(error);
  } else {
    Autopilot pilot(driver, ap);
    report = pilot.play_level();
  }
  report.seed = options.seed;
  if (progress_out) *progress_out << "\n";
  return report;
}

int sim_main(const SimOptions& options, std::ostream& out, std::ostream& err) {
  if (options.level != 1 && options.level != 2) {
    err << "orebase sim: --level must be 1 or 2\n";
    return 2;
  }
  const SimReport report = run_sim(options, options.progress ? &err : nullptr);
  if (report.samples.empty() && !report.notes.empty()) {
    err << "orebase sim: " << report.notes.front() << "\n";
    return 2;
  }
  out << report.summary();
  bool written = true;
  if (!options.report_file.empty()) written = write_file(options.report_file, report.to_json().dump(1) + "\n", err) && written;
  if (!options.chart_file.empty()) written = write_file(options.chart_file, report.svg_chart(), err) && written;
  if (!options.data_dir.empty())
    out << "the save is in " << store_path(options.data_dir).string() << "; `orebase play --data-dir \""
        << options.data_dir.string() << "\"` opens it\n";
  if (!written) return 2;
  return report.passed ? 0 : 1;
}

}  // namespace ob
