/*
 * Plays a level with the autopilot and turns the result into text, files and an exit code. run_sim
 * picks a store, builds the engine and driver on it and lets the autopilot play; sim_main wraps
 * one such run for the command line. sim_seeds_main forks one child per seed, and each child calls
 * run_sim and sends its outcome back through a pipe as JSON, which the parent gathers into
 * seeds_summary. Throughout, a report with notes but no samples means that the run could not
 * start.
 */
#include "sim/sim_command.hpp"

#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"
#include "sim/autopilot.hpp"
#include "sim/driver.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

namespace ob {

namespace {

// The carriage return redraws the bar over itself on one line. The fraction is capped at 1 so that
// the count of dots cannot go below zero: 45 of 90 minutes gives 20 marks and 20 dots, 100 of 90
// gives 40 and none.
void draw_bar(std::ostream& out, double seconds, double limit) {
  constexpr int kWidth = 40;
  const double f = limit > 0 ? std::min(1.0, seconds / limit) : 0;
  const int filled = static_cast<int>(f * kWidth);
  out << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] " << clock_text(seconds) << " / "
      << clock_text(limit) << " game time" << std::flush;
}

// Closes before testing the stream, because a full disk may only show when the buffered text is
// flushed. An existing file is replaced.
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

// The stores are declared before the engine and the engine before the driver, so they are
// destroyed in the reverse order and nothing outlives what it was built on.
SimReport run_sim(const SimOptions& options, std::ostream* progress_out) {
  const std::string scene = "Level_" + std::to_string(options.level);
  MemoryStore memory;
  std::unique_ptr<SqliteStore> file;
  // Each step runs only while `error` is empty, so the note carries the first thing that went
  // wrong.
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
    // Returns before any engine exists, leaving the samples empty, which is how the callers
    // recognise a refusal.
    if (!error.empty()) {
      SimReport refused;
      refused.scene = scene;
      refused.seed = options.seed;
      refused.notes.push_back(error);
      return refused;
    }
  }
  // The cast gives both branches a common base type, so the reference binds to the chosen store
  // itself.
  SaveStore& store = file ? static_cast<SaveStore&>(*file) : memory;
  EngineConfig config;
  config.scenes_dir = options.scenes_dir;
  config.seed = options.seed;
  config.headless = true;
  config.network = true;  // the run must not depend on the machine's network
  if (file) config.data_dir = options.data_dir;  // the embedded tree (rubies) goes next to the save
  Engine engine(config, store);
  Driver driver(engine);

  // Kept in seconds: level 2 defaults to 180 * 60 = 10800, level 1 to 5400, and a max_minutes of
  // 10 gives 600.
  const double limit = (options.max_minutes > 0 ? options.max_minutes : (options.level == 2 ? 180 : 90)) * 60;
  AutopilotOptions ap;
  ap.ads = options.ads;
  ap.max_seconds = limit;
  if (options.trace) ap.trace = [](const std::string& line) { std::cerr << line << "\n"; };
  // No bar while tracing: sim_main draws it on the error stream, where the trace lines would break
  // it up.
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
  // Ends the line that the progress bar keeps rewriting, so the next output starts on a fresh one.
  if (progress_out) *progress_out << "\n";
  return report;
}

int sim_main(const SimOptions& options, std::ostream& out, std::ostream& err) {
  if (options.level != 1 && options.level != 2) {
    err << "orebase sim: --level must be 1 or 2\n";
    return 2;
  }
  const SimReport report = run_sim(options, options.progress ? &err : nullptr);
  // Notes alone do not mean failure; a run that also has samples goes on to the summary, which
  // prints its notes.
  if (report.samples.empty() && !report.notes.empty()) {
    err << "orebase sim: " << report.notes.front() << "\n";
    return 2;
  }
  out << report.summary();
  bool written = true;
  // write_file stands left of && so that it is called whatever `written` holds: a failed report
  // still leaves the chart to be tried.
  if (!options.report_file.empty()) written = write_file(options.report_file, report.to_json().dump(1) + "\n", err) && written;
  if (!options.chart_file.empty()) written = write_file(options.chart_file, report.svg_chart(), err) && written;
  if (!options.data_dir.empty())
    out << "the save is in " << store_path(options.data_dir).string() << "; `orebase play --data-dir \""
        << options.data_dir.string() << "\"` opens it\n";
  // A file that could not be written outranks the result, so even a passed level then exits with
  // 2.
  if (!written) return 2;
  return report.passed ? 0 : 1;
}

namespace {

// Takes a copy because it sorts. The vector must not be empty; with an even count the middle two
// are averaged, so 1, 2, 3, 4 gives 2.5.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Counts are whole, but the median of an even number of them can end in a half: 3 prints as "3",
// 2.5 as "2.5".
std::string count_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, v == std::floor(v) ? "%.0f" : "%.1f", v);
  return buf;
}

// `v` must hold at least one value, since the iterators are dereferenced; callers test for that
// first. `text` formats all three figures, as a clock time or a count.
template <class F>
std::string spread(const std::vector<double>& v, F text) {
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  return "min " + text(*lo) + ", median " + text(median(v)) + ", max " + text(*hi);
}

// A child's outcome travels as one JSON line through its pipe.
Json outcome_json(const SimReport& r) {
  // "ran" applies the same test as sim_main. The keys must stay in step with outcome_from, which
  // falls back to defaults for a missing one.
  return {{"ran", !(r.samples.empty() && !r.notes.empty())},
          {"passed", r.passed},
          {"passed_at", r.passed_at},
          {"purchases", r.purchases.size()},
          {"thefts", r.thefts},
          {"note", r.notes.empty() ? std::string() : r.notes.front()}};
}

// Parsing does not throw, so empty or cut-off text from a child that died becomes an outcome with
// `ran` false. The seed comes from the parent, so it is known even then.
SeedOutcome outcome_from(uint64_t seed, const std::string& text) {
  SeedOutcome o;
  o.seed = seed;
  const Json j = Json::parse(text, nullptr, false);
  if (!j.is_object()) {
    o.note = "the run ended without a report";
    return o;
  }
  o.ran = j.value("ran", false);
  o.passed = j.value("passed", false);
  o.passed_at = j.value("passed_at", -1.0);
  o.purchases = j.value("purchases", 0);
  o.thefts = j.value("thefts", 0);
  o.note = j.value("note", std::string());
  return o;
}

// The parent's hold on one run: the process to reap, the read end of its pipe, which collect
// closes, and the seed to file the result under.
struct Child {
  pid_t pid;
  int fd;
  uint64_t seed;
};

}  // namespace

// Purchases and thefts count every seed that ran, times only those that passed. If seed 3 of 1 to
// 4 could not run and seed 4 did not pass, it says "passed 2 of 4" and names 4 and 3 on separate
// lines.
std::string seeds_summary(const SimOptions& options, const std::vector<SeedOutcome>& outcomes) {
  std::vector<double> times, purchases, thefts;
  std::string failed, broken;
  for (const SeedOutcome& o : outcomes) {
    if (!o.ran) {
      broken += " " + std::to_string(o.seed);
      continue;
    }
    purchases.push_back(o.purchases);
    thefts.push_back(o.thefts);
    if (o.passed)
      times.push_back(o.passed_at);
    else
      failed += " " + std::to_string(o.seed);
  }
  std::string s = "Level_" + std::to_string(options.level) + " (" + std::to_string(outcomes.size()) + " seeds, " +
                  (options.ads ? "ads" : "no ads") + "): passed " + std::to_string(times.size()) + " of " +
                  std::to_string(outcomes.size()) + "\n";
  s += "time to pass: " + (times.empty() ? std::string("none passed") : spread(times, clock_text)) + "\n";
  if (!purchases.empty()) {
    s += "purchases: " + spread(purchases, count_text) + "\n";
    s += "thefts: " + spread(thefts, count_text) + "\n";
  }
  // Each seed was added with a space before it, so a space after position 0 means more than one: "
  // 7" reads "seed 7", " 7 9" reads "seeds 7 9".
  if (!failed.empty()) s += "not passed: seed" + std::string(failed.find(' ', 1) == std::string::npos ? "" : "s") + failed + "\n";
  if (!broken.empty()) s += "could not run: seed" + std::string(broken.find(' ', 1) == std::string::npos ? "" : "s") + broken + "\n";
  return s;
}

// Expects first <= last, because starting runs ends on reaching `last`. With `jobs` below 1
// nothing starts.
int sim_seeds_main(const SimOptions& options, uint64_t first, uint64_t last, int jobs, std::ostream& out,
                   std::ostream& err) {
  if (options.level != 1 && options.level != 2) {
    err << "orebase sim: --level must be 1 or 2\n";
    return 2;
  }
  std::vector<SeedOutcome> outcomes;
  std::vector<Child> running;
  uint64_t next = first;
  bool done = false;
  // Flushed before the first fork, so that no child inherits waiting text that could be printed
  // twice.
  out << std::flush;
  err << std::flush;
  // Reads a finished child's line and reaps it.
  auto collect = [&](const Child& c) {
    std::string text;
    char buf[4096];
    // Zero means end of file, which comes once the child has exited and its write end is closed.
    // Interrupted reads are repeated; other errors keep what has arrived.
    for (ssize_t n; (n = read(c.fd, buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    close(c.fd);
    int status = 0;
    // Reaps the child so it does not stay a zombie. The status is not examined, since the JSON
    // line alone decides the outcome.
    while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcomes.push_back(outcome_from(c.seed, text));
  };
  // Tops up to `jobs` children, then waits for one. `done` only stops new starts, so children
  // already running are still collected after a failed pipe or fork.
  while (!done || !running.empty()) {
    while (!done && static_cast<int>(running.size()) < jobs) {
      int fds[2];
      if (pipe(fds) != 0) {
        err << "orebase sim: cannot start a run: " << std::strerror(errno) << "\n";
        done = true;
        break;
      }
      const uint64_t seed = next;
      const pid_t pid = fork();
      if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        err << "orebase sim: cannot start a run: " << std::strerror(errno) << "\n";
        done = true;
        break;
      }
      if (pid == 0) {
        close(fds[0]);
        SimOptions one = options;
        one.seed = seed;
        one.progress = false;
        const std::string line = outcome_json(run_sim(one, nullptr)).dump() + "\n";
        // A write may take only part of the line, so `at` moves on by what was accepted.
        for (size_t at = 0; at < line.size();) {
          const ssize_t n = write(fds[1], line.data() + at, line.size() - at);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          at += static_cast<size_t>(n);
        }
        // Leaves without running the exit handlers and static destructors inherited from the
        // parent. The code is 0 even for a level not passed, as the result went through the pipe.
        _exit(0);
      }
      // The parent must drop its write end before the next fork, or that child would inherit it;
      // while a copy stays open, collect does not see the end of the file.
      close(fds[1]);
      running.push_back({pid, fds[0], seed});
      if (seed == last) done = true;
      ++next;
    }
    // Reached with nothing running when no child could be started; front() on an empty vector
    // would be undefined.
    if (running.empty()) break;
    // Outcomes are kept in seed order whatever order the runs end in; the
    // oldest run is waited for first, which costs nothing in the total.
    collect(running.front());
    running.erase(running.begin());
  }
  std::sort(outcomes.begin(), outcomes.end(), [](const SeedOutcome& a, const SeedOutcome& b) { return a.seed < b.seed; });
  out << seeds_summary(options, outcomes);
  for (const SeedOutcome& o : outcomes)
    if (!o.ran) err << "orebase sim: seed " << o.seed << ": " << o.note << "\n";
  // Seeds that were never started have no outcome at all, so the count is compared too: 1 to 10
  // needs 10 - 1 + 1 = 10.
  bool all_ran = outcomes.size() == last - first + 1, all_passed = true;
  for (const SeedOutcome& o : outcomes) {
    all_ran = all_ran && o.ran;
    all_passed = all_passed && o.passed;
  }
  if (!all_ran) return 2;
  return all_passed ? 0 : 1;
}

}  // namespace ob
