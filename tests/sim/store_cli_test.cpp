/*
 * Exercises the `store` command line at three levels: whole commands through `run_store_cli`, the
 * same commands registered on a caller's own CLI app, and the integer parser by itself. The
 * fixture gives each test its own temporary data directory, so state passes from one command to
 * the next only through the store on disk. Exit codes are part of what is pinned: 0 for success, 2
 * for bad usage or a bad value, 1 when the store can't be opened or written.
 */
#include "sim/store_cli.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/stores.hpp"

namespace ob {
namespace {

namespace fs = std::filesystem;

class StoreCliTest : public testing::Test {
 protected:
  StoreCliTest() {
    std::string pattern = (fs::temp_directory_path() / "ob_store_cli_XXXXXX").string();
    // `mkdtemp` overwrites the trailing X characters in place, hence the mutable string; `dir_` is
    // set only once the directory exists.
    if (mkdtemp(pattern.data())) dir_ = pattern;
  }
  ~StoreCliTest() override {
    std::error_code ec;
    // The `error_code` overload reports a failed removal without throwing, which would otherwise
    // terminate the program from a destructor.
    fs::remove_all(dir_, ec);
  }

  struct Result {
    int code;
    std::string out;
    std::string err;
  };
  Result run(std::vector<std::string> args) {
    // `--data-dir` belongs to the top-level command, so it goes in front of the subcommand.
    args.insert(args.begin(), {"--data-dir", dir_.string()});
    std::ostringstream out, err;
    const int code = run_store_cli(args, out, err);
    return {code, out.str(), err.str()};
  }
  std::vector<nlohmann::json> dump() {
    const Result result = run({"store", "dump"});
    EXPECT_EQ(result.code, 0) << result.err;
    std::vector<nlohmann::json> lines;
    std::istringstream in(result.out);
    // Each output line must be a complete JSON document: `parse` throws on anything else, which
    // fails the calling test.
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }

  fs::path dir_;
};

TEST_F(StoreCliTest, SetGetAndDumpGoThroughTheStoreFile) {
  EXPECT_EQ(run({"store", "set", "Money0", "-42"}).code, 0);
  EXPECT_EQ(run({"store", "set", "UserName", "Ann \"the\" miner", "--text"}).code, 0);
  // After `--` nothing is read as an option, so `-dash` arrives as the value.
  EXPECT_EQ(run({"store", "set", "--text", "Key", "--", "-dash"}).code, 0);

  EXPECT_EQ(run({"store", "get", "Money0"}).out, "-42\n");
  EXPECT_EQ(run({"store", "get", "UserName", "--text"}).out, "Ann \"the\" miner\n");
  EXPECT_EQ(run({"store", "get", "Missing"}).out, "0\n");
  EXPECT_EQ(run({"store", "get", "Missing", "--text"}).out, "\n");

  const auto lines = dump();
  ASSERT_EQ(lines.size(), 3u);
  // Lines come out in key order, not in the order of the sets: `Key` was written last but is
  // listed first.
  EXPECT_EQ(lines[0], (nlohmann::json{{"key", "Key"}, {"kind", "text"}, {"value", "-dash"}}));
  EXPECT_EQ(lines[1], (nlohmann::json{{"key", "Money0"}, {"kind", "int"}, {"value", -42}}));
  EXPECT_EQ(lines[2], (nlohmann::json{{"key", "UserName"}, {"kind", "text"}, {"value", "Ann \"the\" miner"}}));

  // The store the game opens sees the same values.
  auto store = SqliteStore::open(store_path(dir_));
  ASSERT_TRUE(store);
  EXPECT_EQ(store->get_int("Money0"), -42);
}

TEST_F(StoreCliTest, GetOfTheOtherKindPrintsTheGamesDefaultAndSaysWhy) {
  ASSERT_EQ(run({"store", "set", "UserName", "Ann", "--text"}).code, 0);
  const Result result = run({"store", "get", "UserName"});
  // A kind mismatch is not an error: stdout carries the plain default, and the hint goes to
  // stderr, where it can't be mistaken for the value.
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, "0\n");
  EXPECT_NE(result.err.find("--text"), std::string::npos) << result.err;
}

TEST_F(StoreCliTest, SetRejectsValuesThatAreNotA32BitInteger) {
  ASSERT_EQ(run({"store", "set", "Money0", "5"}).code, 0);
  for (const char* value : {"abc", "12x", "", " 5", "5 ", "+5", "0x10", "1.5", "2147483648", "-2147483649",
                            "99999999999999999999"}) {
    // Without `--`, a value such as `-2147483649` could be taken for an option and fail for a
    // different reason than the range check.
    const Result result = run({"store", "set", "Money0", "--", value});
    EXPECT_EQ(result.code, 2) << value;
    EXPECT_NE(result.err.find("not a 32-bit integer"), std::string::npos) << value << ": " << result.err;
  }
  // None of the rejected sets may have replaced the 5 stored at the start.
  EXPECT_EQ(run({"store", "get", "Money0"}).out, "5\n");
  EXPECT_EQ(run({"store", "set", "Money0", "2147483647"}).code, 0);
  EXPECT_EQ(run({"store", "get", "Money0"}).out, "2147483647\n");
  EXPECT_EQ(run({"store", "set", "Money0", "-2147483648"}).code, 0);
  EXPECT_EQ(run({"store", "get", "Money0"}).out, "-2147483648\n");
}

TEST_F(StoreCliTest, ResetDeletesEveryKey) {
  ASSERT_EQ(run({"store", "set", "Global_Level_0", "777"}).code, 0);
  ASSERT_EQ(run({"store", "set", "UserName", "Ann", "--text"}).code, 0);
  EXPECT_EQ(run({"store", "reset"}).code, 0);
  EXPECT_TRUE(dump().empty());
}

TEST_F(StoreCliTest, BadUsageExitsWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"store"}, {"store", "frobnicate"}, {"store", "get"}, {"store", "set", "OnlyKey"}};
  for (const auto& args : cases) {
    const Result result = run(args);
    EXPECT_EQ(result.code, 2) << args.back();
    EXPECT_FALSE(result.err.empty()) << args.back();
  }
}

TEST_F(StoreCliTest, UnusableDataDirIsAStoreFailure) {
  // A regular file used as a parent directory makes the path impossible to create, whatever
  // permissions the test runs with.
  const fs::path file = dir_ / "file";
  { std::ofstream(file) << "x"; }
  std::ostringstream out, err;
  EXPECT_EQ(run_store_cli({"--data-dir", (file / "sub").string(), "store", "dump"}, out, err), 1);
  EXPECT_FALSE(err.str().empty());
}

// The way main.cpp wires it: the command on the program's own App, run on any SaveStore.
TEST(StoreCliOnApp, RunsOnAGivenStoreAndDumpsBytesThatAreNotUtf8) {
  CLI::App app;
  fs::path data_dir;
  // The path is still empty when the commands are registered, so they get a pointer to it; parsing
  // fills it in later.
  app.add_option("--data-dir", data_dir);
  auto* other = app.add_subcommand("play");
  auto commands = add_store_commands(app, &data_dir);

  // `false` tells CLI11 that the string does not begin with a program name.
  app.parse("play", false);
  EXPECT_FALSE(commands->selected());
  EXPECT_TRUE(other->parsed());

  MemoryStore store;
  // The bytes 0xff and 0xfe never occur in UTF-8, and the JSON library's default strict dump
  // throws on them, so the command has to substitute them.
  ASSERT_TRUE(store.set_text("bad\xff", "text\xfe"));
  app.parse("store dump", false);
  ASSERT_TRUE(commands->selected());
  std::ostringstream out, err;
  EXPECT_EQ(commands->run_on(store, out, err), 0);
  const auto line = nlohmann::json::parse(out.str());
  EXPECT_EQ(line["kind"], "text");
  EXPECT_EQ(line["key"], "bad\xef\xbf\xbd");  // U+FFFD stands in for the bad byte

  // With writes failing, a well-formed `set` must give 1, the store failure code, not the usage
  // code 2.
  store.set_fail_writes(true);
  app.parse("store set Money0 3", false);
  std::ostringstream out2, err2;
  EXPECT_EQ(commands->run_on(store, out2, err2), 1);
  EXPECT_FALSE(err2.str().empty());
}

TEST(ParseInt32, AcceptsExactlyTheDecimalInt32Range) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  // Leading zeros stay decimal, so `007` is 7, and both ends of the range are paired with values
  // that must pass; 2147483648 is one past the maximum.
  const Case cases[] = {
      {"0", true, 0},        {"-0", true, 0},          {"777", true, 777},
      {"-1", true, -1},      {"007", true, 7},         {"2147483647", true, std::numeric_limits<int32_t>::max()},
      {"-2147483648", true, std::numeric_limits<int32_t>::min()},
      {"2147483648", false, 0}, {"", false, 0},        {"-", false, 0},
      {"1e3", false, 0},     {"\t1", false, 0},
  };
  for (const Case& c : cases) {
    // The sentinel shows that a rejected text leaves the output untouched: after `1e3` it must
    // still be 12345, not 1.
    int32_t value = 12345;
    EXPECT_EQ(parse_int32(c.text, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 12345) << c.text;
  }
}

}  // namespace
}  // namespace ob
