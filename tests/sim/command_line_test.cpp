// The `orebase` command line as a new user meets it: each command runs the real
// binary and is judged by its exit code and what it says.
#include "platform/scene_loader.hpp"
#include "platform/stores.hpp"
#include "support/shell_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ob::test {
namespace {

namespace fs = std::filesystem;

// Runs the binary through the shell, with a temporary folder per test for its save, its input and
// its captured output.
class CommandLine : public ::testing::Test {
 protected:
  CommandLine() {
    std::string pattern = (fs::temp_directory_path() / "ob_command_line_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the pattern holds the real path afterwards.
    if (mkdtemp(pattern.data())) dir_ = pattern;
  }
  ~CommandLine() override {
    std::error_code ec;
    // Write permission comes back first, because files inside a locked folder could not be
    // removed. The error_code overloads keep a missing folder from throwing out of the destructor.
    fs::permissions(dir_ / "locked", fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

  struct Result {
    // -1 stands for a run that did not end with a normal exit.
    int code = -1;
    std::string out, err;
  };
  // The default data folder is a temporary one: nothing here may touch a real save.
  Result run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
             const std::string& input = "") {
    std::string cmd = "env XDG_DATA_HOME=" + shell_quote((dir_ / "xdg").string()) + " SDL_AUDIODRIVER=dummy";
    // These assignments come after the defaults, and env lets the last one win, so a case can
    // replace XDG_DATA_HOME with a folder of its own.
    for (const auto& e : env) cmd += " " + shell_quote(e);
    cmd += " " + shell_quote(OREBASE_BINARY);
    for (const auto& a : args) cmd += " " + shell_quote(a);
    const fs::path in = dir_ / "stdin", out = dir_ / "stdout", err = dir_ / "stderr";
    // The temporary stream closes at the end of this statement, so the input is on disk before the
    // shell opens it. Each run overwrites the same three files.
    std::ofstream(in, std::ios::binary) << input;
    cmd += " <" + shell_quote(in.string()) + " >" + shell_quote(out.string()) + " 2>" + shell_quote(err.string());
    const int status = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as
    // 512, and WEXITSTATUS turns it back into 2.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_whole(out), read_whole(err)};
  }

  fs::path dir_;
};

TEST_F(CommandLine, EachCommandSaysPlainlyWhatItDidOrWhyNot) {
  const std::string play_dir = (dir_ / "play").string(), drive_dir = (dir_ / "drive").string();
  const std::string sim_dir = (dir_ / "sim").string();
  // A folder that takes no new file: locked by its mode, or (root passes mode checks) /sys.
  std::string locked = (dir_ / "locked").string();
  fs::create_directories(locked);
  ::chmod(locked.c_str(), 0500);
  // The reason the system gives for /sys differs from the one for a locked folder, so the
  // "permission denied" text is expected only without root.
  const bool root = ::geteuid() == 0;
  if (root) locked = "/sys";
  // Clearing both display variables and asking for x11 makes the window fail even on a desktop.
  // The command then gets past its options and stops at the window.
  const std::vector<std::string> no_display = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11"};

  struct Case {
    std::vector<std::string> args;
    int code;
    std::vector<std::string> says;      // in standard output and error together
    std::vector<std::string> never = {};  // nor these
    std::vector<std::string> env = {};
    std::string input = "";
    // Runs after the process has ended, to look at the files it left or must not leave.
    std::function<void()> then = {};
  };
  // The rows run in order and some depend on earlier ones: drive stores Money0 as 41 before the
  // two store rows read it, and the last sim row is refused because the row before it left a save
  // in the same folder. Code 2 goes with a request refused up front, 1 with work that was tried
  // and did not succeed. Several values sit just past a limit: 18446744073709551616 is one more
  // than the largest 64-bit seed.
  const std::vector<Case> cases = {
      // Common options after the subcommand, as git and cargo take them.
      {{"play", "--data-dir", play_dir, "--scene", "demo"}, 1, {"cannot open a window"}, {"not expected", "unexpected"},
       no_display, "", [&] { EXPECT_TRUE(fs::exists(store_path(play_dir))) << "play ignored --data-dir"; }},
      {{"drive", "--data-dir", drive_dir, "--seed", "7"}, 0, {"\"ok\":true"}, {"unexpected"}, {},
       "{\"op\":\"store_set\",\"key\":\"Money0\",\"value\":41}\n",
       [&] {
         // Reading the database after the process has ended shows that the value reached the disk,
         // beyond the "ok" in the answer.
         auto store = SqliteStore::open(store_path(drive_dir));
         ASSERT_TRUE(store);
         EXPECT_EQ(store->get_int("Money0"), 41);
       }},
      {{"store", "get", "Money0", "--data-dir", drive_dir}, 0, {"41\n"}},
      {{"--data-dir", drive_dir, "store", "get", "Money0"}, 0, {"41\n"}},
      {{"--version"}, 0, {"orebase "}},
      {{"play", "--help"}, 0, {"Usage: orebase play"}},
      // Scenes: a name that does not exist is refused with the names that do.
      {{"play", "--scene", "Nope"}, 2, {"there is no scene \"Nope\"", "\"Level_1\"", "\"Main Menu\"", "\"demo\""},
       {"did you mean", "starting the demo"}},
      {{"play", "--scene", "level_1"}, 2, {"there is no scene \"level_1\"", "did you mean \"Level_1\"?"}},
      {{"drive", "--scene", "Main menu"}, 2, {"did you mean \"Main Menu\"?"}},
      {{"check-scenes", "Nope"}, 1, {"there is no scene \"Nope\"", "\n1 problem\n"}, {"problems"}},
      // Values: plain words, nothing wrapped round or quietly replaced.
      {{"play", "--frames", "-3"}, 2, {"orebase: --frames must be a whole number of at least 1"}, {"1797693"}},
      {{"play", "--frames", "0"}, 2, {"--frames must be a whole number of at least 1"}},
      {{"play", "--frames", "2.5"}, 2, {"--frames must be a whole number of at least 1"}},
      {{"sim", "--seed", "-1"}, 2, {"--seed must be a whole number from 0 to 18446744073709551615"}},
      {{"--seed", "18446744073709551616", "sim"}, 2, {"--seed must be a whole number from 0 to"}},
      {{"play", "--data-dir", ""}, 2, {"--data-dir must name a folder (it is empty)"}},
      {{"store", "dump", "--data-dir", ""}, 2, {"--data-dir must name a folder (it is empty)"}},
      {{"sim", "--level", "3"}, 2, {"--level must be 1 or 2"}},
      {{"sim", "--max-minutes", "-1"}, 2, {"--max-minutes must be a number above 0"}},
      {{"sim", "--seeds", "3-1"}, 2, {"--seeds must be a seed or a range FIRST-LAST such as 1-16"}},
      {{"sim", "--seeds", "1-20000"}, 2, {"of at most 10000 seeds (not \"1-20000\")"}},
      {{"sim", "--seeds", "1-"}, 2, {"--seeds must be a seed or a range"}},
      {{"sim", "--seeds", "1-2", "--report", "x.json"}, 2, {"--report plays one seed; leave it out with --seeds"}},
      {{"--seed", "4", "sim", "--seeds", "1-2"}, 2, {"--seed plays one seed"}},
      {{"sim", "--jobs", "2"}, 2, {"--jobs goes with --seeds"}},
      {{"sim", "--seeds", "1-2", "--jobs", "0"}, 2, {"--jobs must be a whole number from 1 to 256"}},
      {{"--network", "maybe", "drive"}, 2, {"--network must be online or offline"}},
      {{"play", "--drive", (dir_ / "none.jsonl").string()}, 2, {"--drive must name a file; there is none at"}},
      {{"play", "stray", "words"}, 2, {"unexpected arguments: \"stray\" \"words\"", "orebase play --help"}},
      // A folder the save cannot be written in is named, in the system's words.
      {{"drive", "--data-dir", locked}, 1,
       {"orebase: cannot write to " + locked + ": " + (root ? "" : "permission denied")},
       {"unable to open database file"}},
      {{"store", "dump", "--data-dir", locked}, 1, {"store: cannot write to " + locked + ": "},
       {"unable to open database file"}},
      // The autopilot: levels numbered as the player knows them, its save where asked.
      {{"sim", "--level", "1", "--max-minutes", "0.5"}, 1, {"Level_1 (seed 1, no ads): not passed"}, {"level 0"},
       {"XDG_DATA_HOME=" + (dir_ / "sim_xdg").string()}, "",
       [&] { EXPECT_FALSE(fs::exists(dir_ / "sim_xdg" / "orebase" / "save.db")) << "sim wrote the default save"; }},
      {{"sim", "--max-minutes", "3", "--data-dir", sim_dir}, 1, {"the save is in " + store_path(sim_dir).string()},
       {}, {}, "", [&] {
         // Three minutes do not pass the level, hence exit code 1, but the save must be kept all
         // the same. The next row needs it there.
         auto store = SqliteStore::open(store_path(sim_dir));
         ASSERT_TRUE(store);
         EXPECT_FALSE(store->entries().empty()) << "the run left nothing in its save";
       }},
      {{"sim", "--max-minutes", "3", "--data-dir", sim_dir}, 2, {"already holds a save", "store reset"}},
  };
  for (const Case& c : cases) {
    std::string line = "orebase";
    for (const auto& a : c.args) line += " " + shell_quote(a);
    SCOPED_TRACE(line);
    const Result r = run(c.args, c.env, c.input);
    const std::string said = r.out + r.err;
    EXPECT_EQ(r.code, c.code) << said;
    for (const auto& s : c.says) EXPECT_NE(said.find(s), std::string::npos) << "missing: " << s << "\n" << said;
    for (const auto& s : c.never) EXPECT_EQ(said.find(s), std::string::npos) << "unwanted: " << s << "\n" << said;
    // An ASSERT that fails inside the function leaves only that function, so the remaining rows
    // still run.
    if (c.then) c.then();
  }
}

TEST_F(CommandLine, VersionIsTheProjectVersionWithTheRevisionWhenThereIsOne) {
  const Result r = run({"--version"});
  EXPECT_EQ(r.code, 0);
  // regex_match has to cover the whole output, final newline included. Both "orebase 1.2.3" and
  // "orebase 1.2.3 (git 0123abc)" fit; a revision of six digits does not.
  EXPECT_TRUE(std::regex_match(r.out, std::regex(R"(orebase \d+\.\d+\.\d+( \(git [0-9a-f]{7,40}\))?\n)"))) << r.out;
}

// README's tables name options where they work: each command row's options are
// that command's, and the common ones are the program's.
TEST_F(CommandLine, ReadmeNamesEachOptionWhereItWorks) {
  std::ifstream readme(OREBASE_README);
  ASSERT_TRUE(readme) << OREBASE_README;
  // The match ends at the second pipe, so it holds just the first cell of the row. For "| `orebase
  // sim --seed N` | text |" the captured command is "sim", and options named in the text are not
  // checked.
  const std::regex command_row(R"(^\| `orebase ([a-z-]+)[^|]*\|)"), common_row(R"(^\| `--)");
  const std::regex option(R"(--[a-z][a-z-]*)");
  int rows = 0;
  for (std::string line; std::getline(readme, line);) {
    std::smatch m;
    std::vector<std::string> help_args;
    std::string cell;
    if (std::regex_search(line, m, command_row)) {
      help_args = {m[1].str(), "--help"};
      if (m[1].str() == "store") continue;  // its row names the store's own subcommands
      cell = m[0].str();
    } else if (std::regex_search(line, common_row)) {
      help_args = {"--help"};
      // The search starts at 1 to skip the pipe that opens the row.
      cell = line.substr(0, line.find('|', 1));
    } else {
      continue;
    }
    ++rows;
    const Result help = run(help_args);
    ASSERT_EQ(help.code, 0) << line;
    // The iterator points into cell, so that string has to stay alive and unchanged during the
    // loop.
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), option); it != std::sregex_iterator(); ++it) {
      const std::string name = it->str();
      if (name == "--help" || name == "--version") continue;
      // The added space keeps a longer name from standing in for a shorter one: "--seeds" in the
      // help does not count as "--seed".
      EXPECT_NE(help.out.find(name + " "), std::string::npos) << name << " is not an option of `orebase "
                                                               << help_args.front() << "`\n" << line;
    }
  }
  // If the tables were moved or laid out differently, the loop would check nothing and pass. At
  // least seven rows must have been checked, the store row not counted.
  EXPECT_GT(rows, 6) << "README's command tables were not found";
}

TEST(SceneNames, NearMissesGetASuggestionAndStrangersDoNot) {
  const std::vector<std::string> names = {"Level_1", "Level_2", "Main Menu", "Sign_In", "demo"};
  // An empty expectation means no suggestion. "Levels" is two edits from both levels and gets the
  // first in the list; "Sign_Out" is three edits from "Sign_In" and gets none. An exact name comes
  // back as itself.
  const std::pair<const char*, const char*> cases[] = {
      {"level_1", "Level_1"}, {"Level1", "Level_1"},   {"main menu", "Main Menu"}, {"MainMenu", "Main Menu"},
      {"sign_in", "Sign_In"}, {"Demo", "demo"},         {"Level_2", "Level_2"},     {"Nope", ""},
      {"x", ""},              {"", ""},                 {"Levels", "Level_1"},             {"Sign_Out", ""},
  };
  for (const auto& [wanted, expected] : cases) EXPECT_EQ(closest_name(names, wanted), expected) << wanted;
}

}  // namespace
}  // namespace ob::test
