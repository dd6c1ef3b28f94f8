// `orebase sim`: the files it writes, its exit codes and its progress bar.
#include "sim/sim_command.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace ob::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a report that was not written shows up
// as a failed check or parse in the test, not here.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The wait status from std::system is not the exit code itself and has to be unpacked. Anything
// but a normal exit becomes -1, a value no real exit code can take, so a crash of the shell cannot
// pass for an expected 1 or 2.
int exit_code(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SimCommand : public ::testing::Test {
 protected:
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folders. Tests within one process reuse the same path one after another, which works because
  // the destructor empties it.
  SimCommand() : dir_(fs::temp_directory_path() / ("orebase_sim_" + std::to_string(getpid()))) {
    fs::create_directories(dir_);
  }
  // The error_code overload reports a failed removal instead of throwing, since an exception
  // leaving a destructor would end the whole test program.
  ~SimCommand() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

TEST_F(SimCommand, WritesTheReportAndTheChartAndSaysWhetherTheLevelWasPassed) {
  const fs::path report = dir_ / "run.json", chart = dir_ / "run.svg", out = dir_ / "out.txt";
  // The single quotes keep paths with spaces whole in the shell. Only standard output goes to
  // out.txt, so the summary is checked without anything from standard error mixed in.
  const std::string command = std::string("'") + OREBASE_BINARY + "' sim --level 1 --seed 4 --max-minutes 2 --report '" +
                              report.string() + "' --chart '" + chart.string() + "' > '" + out.string() + "' 2>/dev/null";
  EXPECT_EQ(exit_code(command), 1) << "two minutes cannot pass a level";
  // With false as the last argument a malformed report gives a discarded value instead of an
  // exception; the ASSERT then stops the test before the fields are read.
  const auto j = nlohmann::json::parse(slurp(report), nullptr, false);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(j["scene"], "Level_1");
  EXPECT_EQ(j["seed"], 4);
  EXPECT_EQ(j["passed"], false);
  // The limit is given in minutes but the report counts seconds: 2 * 60 = 120.
  EXPECT_NEAR(j["duration"].get<double>(), 120, 1);
  // Twelve samples over 120 seconds means at least one for every ten seconds of game time.
  EXPECT_GE(j["samples"].size(), 12u);
  const std::string svg = slurp(chart);
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // file begins with the tag.
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_NE(svg.find("Level_1"), std::string::npos);
  const std::string summary = slurp(out);
  EXPECT_NE(summary.find("not passed after 2:00"), std::string::npos) << summary;
  EXPECT_NE(summary.find("final deposits:"), std::string::npos) << summary;
}

TEST_F(SimCommand, RefusesWhatItCannotDo) {
  const std::string bin = std::string("'") + OREBASE_BINARY + "'";
  // For bad arguments any nonzero code will do, while the cases below insist on 2, which tells
  // them from the 1 of a run that ended without passing.
  EXPECT_NE(exit_code(bin + " sim --level 3 > /dev/null 2>&1"), 0);
  EXPECT_NE(exit_code(bin + " sim --level 1 --max-minutes -1 > /dev/null 2>&1"), 0);
  // A report that cannot be written is a failure, whatever the run did.
  EXPECT_EQ(exit_code(bin + " sim --level 1 --max-minutes 0.2 --report '" + (dir_ / "no" / "such" / "r.json").string() +
                      "' > /dev/null 2>&1"),
            2);
  // A scene folder without the level.
  SimOptions o;
  // The folder exists but is empty, so it is the level's scene that cannot be found. Calling
  // sim_main directly lets the test read the message from a string stream.
  o.scenes_dir = dir_;
  std::ostringstream out, err;
  EXPECT_EQ(sim_main(o, out, err), 2);
  EXPECT_NE(err.str().find("Level_1"), std::string::npos) << err.str();
}

TEST_F(SimCommand, ProgressBarFollowsTheGameClock) {
  SimOptions o;
  o.scenes_dir = OREBASE_SOURCE_SCENES;
  o.max_minutes = 1;
  o.progress = true;
  std::ostringstream out, err;
  EXPECT_EQ(sim_main(o, out, err), 1);
  // The stream keeps every redraw, so the half-way bar can still be found here although a terminal
  // would have overwritten it.
  const std::string bar = err.str();
  // The carriage return takes the cursor back to the start of the line, so each new bar covers the
  // last one.
  EXPECT_NE(bar.find("\r["), std::string::npos);
  EXPECT_NE(bar.find("0:30 / 1:00 game time"), std::string::npos) << bar;
  EXPECT_NE(bar.find("[########################################] 1:00 / 1:00"), std::string::npos) << bar;
  EXPECT_EQ(out.str().find('\r'), std::string::npos) << "the bar stays off the summary";
}

// Many seeds at once: each seed's run is the very run `sim --seed N` makes,
// whichever process plays it, and the distribution is taken over them.
TEST_F(SimCommand, ManySeedsInParallelGiveTheDistributionOfTheSingleRuns) {
  std::vector<double> purchases, thefts;
  for (int seed = 1; seed <= 3; ++seed) {
    const fs::path report = dir_ / ("seed" + std::to_string(seed) + ".json");
    const std::string command = std::string("'") + OREBASE_BINARY + "' sim --level 1 --seed " + std::to_string(seed) +
                                " --max-minutes 3 --report '" + report.string() + "' >/dev/null 2>&1";
    // Exit code 1 means the run was played to its limit without passing, which is why the expected
    // outcomes below leave passed unset.
    ASSERT_EQ(exit_code(command), 1);
    const auto j = nlohmann::json::parse(slurp(report));
    purchases.push_back(static_cast<double>(j["purchases"].size()));
    thefts.push_back(j["thefts"].get<double>());
  }
  const fs::path out = dir_ / "seeds.txt";
  // The range 1-3 includes both ends, and three jobs let the seeds run side by side. With no seed
  // passed the exit code is 1, as for a single run.
  EXPECT_EQ(exit_code(std::string("'") + OREBASE_BINARY + "' sim --level 1 --seeds 1-3 --jobs 3 --max-minutes 3 > '" +
                      out.string() + "' 2>/dev/null"),
            1);
  SimOptions level_1;
  std::vector<SeedOutcome> expected;
  // Index i holds the run of seed i + 1, so the counts of seed 1 are at index 0.
  for (int i = 0; i < 3; ++i) {
    SeedOutcome o;
    o.seed = static_cast<uint64_t>(i + 1);
    o.ran = true;
    o.purchases = static_cast<int>(purchases[i]);
    o.thefts = static_cast<int>(thefts[i]);
    expected.push_back(o);
  }
  // The whole text must match, so the order in which the jobs finish may not show in it. The
  // options here do not carry the three-minute limit, so the summary may not depend on that
  // either.
  EXPECT_EQ(slurp(out), seeds_summary(level_1, expected));
}

TEST(SeedsSummary, MedianMinAndMaxOverThePassedAndTheRest) {
  SimOptions level_2;
  level_2.level = 2;
  auto seed = [](uint64_t n, bool passed, double at, int purchases, int thefts) {
    SeedOutcome o;
    o.seed = n;
    o.ran = true;
    o.passed = passed;
    // A run that did not pass gets -1 whatever time the caller gave, so the 0 passed for seed 3 is
    // never taken as a time.
    o.passed_at = passed ? at : -1;
    o.purchases = purchases;
    o.thefts = thefts;
    return o;
  };
  // This seed did not run. It counts among the six seeds but must stay out of the figures, or its
  // purchases and thefts would pull both minimums down.
  SeedOutcome broken;
  broken.seed = 9;
  broken.note = "no scene";
  // Passed times 30:00, 32:00, 40:00 and 31:00: the median of four is the mean of the middle two.
  const std::vector<SeedOutcome> outcomes = {seed(1, true, 1800, 27, 10), seed(2, true, 1920, 28, 15),
                                             seed(3, false, 0, 12, 40), seed(4, true, 2400, 27, 11),
                                             seed(5, true, 1860, 29, 12), broken};
  // Purchases come from the five seeds that ran, passed or not: 12, 27, 27, 28, 29 has 27 in the
  // middle. Thefts 10, 11, 12, 15, 40 give 12. Times come from the four passed seeds only: (1860 +
  // 1920) / 2 = 1890 seconds, or 31:30.
  EXPECT_EQ(seeds_summary(level_2, outcomes),
            "Level_2 (6 seeds, no ads): passed 4 of 6\n"
            "time to pass: min 30:00, median 31:30, max 40:00\n"
            "purchases: min 12, median 27, max 29\n"
            "thefts: min 10, median 12, max 40\n"
            "not passed: seed 3\n"
            "could not run: seed 9\n");
  // With two seeds the median is the mean of both, and its half is kept: (3 + 4) / 2 = 3.5. The
  // line for seeds that could not run is left out when there are none.
  EXPECT_EQ(seeds_summary(level_2, {seed(1, false, 0, 3, 1), seed(2, false, 0, 4, 2)}),
            "Level_2 (2 seeds, no ads): passed 0 of 2\n"
            "time to pass: none passed\n"
            "purchases: min 3, median 3.5, max 4\n"
            "thefts: min 1, median 1.5, max 2\n"
            "not passed: seeds 1 2\n");
}

}  // namespace
}  // namespace ob::test
