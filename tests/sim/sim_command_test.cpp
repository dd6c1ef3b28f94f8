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

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int exit_code(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SimCommand : public ::testing::Test {
 protected:
  SimCommand() : dir_(fs::temp_directory_path() / ("orebase_sim_" + std::to_string(getpid()))) {
    fs::create_directories(dir_);
  }
  ~SimCommand() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

TEST_F(SimCommand, WritesTheReportAndTheChartAndSaysWhetherTheLevelWasPassed) {
  const fs::path report = dir_ / "run.json", chart = dir_ / "run.svg", out = dir_ / "out.txt";
  const std::string command = std::string("'") + OREBASE_BINARY + "' sim --level 1 --seed 4 --max-minutes 2 --report '" +
                              report.string() + "' --chart '" + chart.string() + "' > '" + out.string() + "' 2>/dev/null";
  EXPECT_EQ(exit_code(command), 1) << "two minutes cannot pass a level";
  const auto j = nlohmann::json::parse(slurp(report), nullptr, false);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(j["scene"], "Level_1");
  EXPECT_EQ(j["seed"], 4);
  EXPECT_EQ(j["passed"], false);
  EXPECT_NEAR(j["duration"].get<double>(), 120, 1);
  EXPECT_GE(j["samples"].size(), 12u);
  const std::string svg = slurp(chart);
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_NE(svg.find("Level_1"), std::string::npos);
  const std::string summary = slurp(out);
  EXPECT_NE(summary.find("not passed after 2:00"), std::string::npos) << summary;
  EXPECT_NE(summary.find("final deposits:"), std::string::npos) << summary;
}

TEST_F(SimCommand, RefusesWhatItCannotDo) {
  const std::string bin = std::string("'") + OREBASE_BINARY + "'";
  EXPECT_NE(exit_code(bin + " sim --level 3 > /dev/null 2>&1"), 0);
  EXPECT_NE(exit_code(bin + " sim --level 1 --max-minutes -1 > /dev/null 2>&1"), 0);
  // A report that cannot be written is a failure, whatever the run did.
  EXPECT_EQ(exit_code(bin + " sim --level 1 --max-minutes 0.2 --report '" + (dir_ / "no" / "such" / "r.json").string() +
                      "' > /dev/null 2>&1"),
            2);
  // A scene folder without the level.
  SimOptions o;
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
  const std::string bar = err.str();
  EXPECT_NE(bar.find("\r["), std::string::npos);
  EXPECT_NE(bar.find("0:30 / 1:00 game time"), std::string::npos) << bar;
  EXPECT_NE(bar.find("[########################################] 1:00 / 1:00"), std::string::npos) << bar;
  EXPECT_EQ(out.str().find('\r'), std::string::npos) << "the bar stays off the summary";
}

}  // namespace
}  // namespace ob::test
