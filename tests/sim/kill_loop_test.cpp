// Save durability under SIGKILL: the headless game (`orebase drive`) is played through the
// driver — ledger calls, transfers at the station, purchase flags and ship cargo keys — and
// killed at random moments, many times over. After each kill the next process opens the store
// cleanly, and every value that an earlier process reported as written (answered ok, or read
// back) is there. Commands sent but not yet answered at the kill may or may not have run; they
// run in order, so each key holds its value after one of them.
//
// OREBASE_KILL_LOOPS sets the number of kills (default 200); OREBASE_KILL_SEED the random seed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

extern char** environ;

namespace ob {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

int32_t wrap_add(int32_t a, int64_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

// One `orebase drive` process with its standard input and output as pipes.
class GameProcess {
 public:
  explicit GameProcess(const fs::path& data_dir) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string dir = data_dir.string();
    const char* argv[] = {OREBASE_BINARY, "--data-dir", dir.c_str(), "--network", "offline", "drive", "--scene", "demo",
                          nullptr};
    if (posix_spawn(&pid_, OREBASE_BINARY, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      throw std::runtime_error("cannot start " + std::string(OREBASE_BINARY));
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~GameProcess() {
    if (pid_ > 0) kill_now();
    close(to_);
    close(from_);
  }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  bool send(const std::string& lines) {
    size_t sent = 0;
    while (sent < lines.size()) {
      const ssize_t n = write(to_, lines.data() + sent, lines.size() - sent);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // The next answer line; nullopt when the process ended or went silent (a hang guard only).
  std::optional<std::string> read_line() {
    for (;;) {
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, 60000) <= 0) return std::nullopt;
      char chunk[65536];
      const ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  void kill_now() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // Closes standard input and waits for a normal exit; returns the exit code.
  int finish() {
    close(to_);
    to_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
};

using Value = std::variant<int32_t, std::string>;
using State = std::map<std::string, Value>;

std::string show(const std::optional<Value>& v) {
  if (!v) return "(absent)";
  if (auto* i = std::get_if<int32_t>(&*v)) return std::to_string(*i);
  const auto& s = std::get<std::string>(*v);
  return "\"" + (s.size() > 40 ? s.substr(0, 40) + "...(" + std::to_string(s.size()) + ")" : s) + "\"";
}

// The game's view: what the store holds, and the ledger's deposits in memory (read from the
// store when the process started; a store_set behind its back does not change them).
struct Model {
  State store;
  std::map<std::string, int32_t> ledger;
};

const char* const kDeposits[] = {"D_Crystal_S0", "D_Gold_S0", "Energy0"};

struct Command {
  Command(std::string l, std::function<void(Model&)> e) : line(std::move(l)), effect(std::move(e)) {}
  std::string line;
  // What the command does to the model when it runs.
  std::function<void(Model&)> effect;
  // A read back: the key and the answer's value are compared with the model.
  std::optional<std::string> read_key;
  bool read_text = false;
};

class CommandMaker {
 public:
  explicit CommandMaker(uint32_t seed) : random_(seed) {}

  std::vector<Command> next() {
    switch (pick(10)) {
      case 0:
      case 1: return {deposit_call()};
      case 2: return transfer();
      case 3: return {flag()};
      case 4: return {cargo()};
      case 5: return {nickname()};
      case 6: return {read_back()};
      case 7: return {step()};
      case 8: return {pick(6) == 0 ? reset() : full_res()};
      default: return {deposit_call()};
    }
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  static json call(const std::string& operation) {
    return {{"op", "call"}, {"object", "ledger"}, {"component", "GameController"}, {"operation", operation}};
  }

  Command deposit_call() {
    struct Op {
      const char* name;
      const char* key;
      int sign;
    };
    static const Op ops[] = {{"Add_Deposit_Crystal_S", "D_Crystal_S0", 1}, {"Remove_Multi_Crystal_S", "D_Crystal_S0", -1},
                             {"Add_Deposit_Gold", "D_Gold_S0", 1},         {"Multi_Remove_Gold", "D_Gold_S0", -1},
                             {"Add_Energy", "Energy0", 1},                 {"Remove_Energy", "Energy0", -1}};
    const Op& op = ops[pick(std::size(ops))];
    const int amount = 1 + pick(pick(8) == 0 ? 1000000 : 50);
    json c = call(op.name);
    c["arg"] = amount;
    const std::string key = op.key;
    const int64_t delta = static_cast<int64_t>(op.sign) * amount;
    return {c.dump(), [key, delta](Model& m) {
              m.ledger[key] = wrap_add(m.ledger[key], delta);
              m.store[key] = m.ledger[key];
            }};
  }

  // Picks up one gold, steps onto the banking routine and lets it run: the gold goes into the
  // deposit during the step.
  std::vector<Command> transfer() {
    return {{call("Add_Gold").dump(), [](Model&) {}},
            {call("Start_Transfer_of_Deposits").dump(), [](Model&) {}},
            {json{{"op", "step"}, {"frames", 20}}.dump(), [](Model& m) {
               m.ledger["D_Gold_S0"] = wrap_add(m.ledger["D_Gold_S0"], 1);
               m.store["D_Gold_S0"] = m.ledger["D_Gold_S0"];
             }}};
  }

  Command set_int(const std::string& key, int32_t value) {
    return {json{{"op", "store_set"}, {"key", key}, {"value", value}}.dump(),
            [key, value](Model& m) { m.store[key] = value; }};
  }

  Command flag() {
    static const int indexes[] = {58, 3, 12, 40, 41};
    const int32_t value = pick(4) == 0 ? pick(2000) - 1000 : 777;
    return set_int(std::to_string(indexes[pick(std::size(indexes))]), value);
  }

  Command cargo() {
    static const char* keys[] = {"Barrel_S_inShip0", "Crystal_S_inShip0", "Meteorit_S_inShip0", "Gold_S_inShip0",
                                 "Energy_inShip0", "Global_Level_0"};
    return set_int(keys[pick(std::size(keys))], pick(100000));
  }

  Command nickname() {
    std::string name = "Player" + std::to_string(pick(1000));
    if (pick(5) == 0) name += std::string(static_cast<size_t>(pick(20000)), 'n');
    return {json{{"op", "store_set"}, {"key", "UserName"}, {"value", name}}.dump(),
            [name](Model& m) { m.store["UserName"] = name; }};
  }

  Command read_back() {
    static const char* keys[] = {"D_Crystal_S0", "D_Gold_S0", "Energy0", "58", "Gold_S_inShip0", "UserName"};
    const std::string key = keys[pick(std::size(keys))];
    Command c{json{{"op", "store_get"}, {"key", key}, {"kind", key == "UserName" ? "text" : "int"}}.dump(),
              [](Model&) {}};
    c.read_key = key;
    c.read_text = key == "UserName";
    return c;
  }

  Command step() { return {json{{"op", "step"}, {"frames", 1 + pick(10)}}.dump(), [](Model&) {}}; }

  Command full_res() {
    return {call("Full_Res").dump(), [](Model& m) {
              for (const char* key : {"D_Crystal_S0", "D_Barrel_S0", "D_Gold_S0", "D_Meteorite_S0"}) {
                m.ledger[key] = wrap_add(m.ledger[key], 1000);
                m.store[key] = m.ledger[key];
              }
            }};
  }

  Command reset() {
    return {json{{"op", "store_reset"}}.dump(), [](Model& m) { m.store.clear(); }};
  }

  std::mt19937 random_;
};

std::optional<State> parse_dump(const std::string& answer) {
  const json a = json::parse(answer, nullptr, false);
  if (a.is_discarded() || !a.value("ok", false) || !a.contains("entries")) return std::nullopt;
  State s;
  for (const json& e : a["entries"]) {
    if (e["kind"] == "text") {
      s[e["key"].get<std::string>()] = e["value"].get<std::string>();
    } else {
      s[e["key"].get<std::string>()] = e["value"].get<int32_t>();
    }
  }
  return s;
}

std::optional<Value> value_in(const State& s, const std::string& key) {
  auto it = s.find(key);
  return it == s.end() ? std::nullopt : std::optional<Value>(it->second);
}

bool corrupt_copies(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".corrupt-") != std::string::npos) return true;
  return false;
}

TEST(KillLoop, EveryReportedWriteSurvivesSigkill) {
  const int loops = env_int("OREBASE_KILL_LOOPS", 200);
  const uint32_t seed = static_cast<uint32_t>(env_int("OREBASE_KILL_SEED", 20240611));
  const fs::path dir = fs::temp_directory_path() / ("orebase-kill-loop-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::mt19937 random(seed);
  CommandMaker maker(seed ^ 0x9e3779b9u);
  auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };

  // The states the store may be in: one per prefix of the commands that were sent but not
  // answered when the last process died (index 0: everything answered so far).
  std::vector<State> possible{State{}};
  int kills = 0, startup_kills = 0, lost_values = 0, mismatched_reads = 0, unclean_opens = 0;
  long answered = 0, values_checked = 0;

  // Checks a fresh process's view against what earlier processes reported; returns the state
  // the store is in now (the first possible one that matches, key by key).
  auto verify = [&](const State& seen) {
    std::set<std::string> keys;
    for (const State& s : possible)
      for (const auto& [k, v] : s) keys.insert(k);
    for (const auto& [k, v] : seen) keys.insert(k);
    for (const std::string& key : keys) {
      ++values_checked;
      const auto now = value_in(seen, key);
      bool allowed = false;
      std::string expected;
      for (const State& s : possible) {
        const auto then = value_in(s, key);
        allowed = allowed || then == now;
        expected += show(then) + " ";
      }
      if (!allowed) {
        ++lost_values;
        ADD_FAILURE() << "after kill " << kills << ", " << key << " holds " << show(now) << ", expected one of "
                      << expected;
      }
    }
    possible = {seen};
  };

  for (int cycle = 0; kills < loops; ++cycle) {
    GameProcess game(dir);
    if (pick(10) == 0) {  // killed while it opens the store and loads the scene
      std::this_thread::sleep_for(std::chrono::microseconds(pick(20000)));
      game.kill_now();
      ++kills;
      ++startup_kills;
      continue;
    }
    ASSERT_TRUE(game.send("{\"op\":\"store_dump\"}\n"));
    const auto dump_line = game.read_line();
    ASSERT_TRUE(dump_line) << "the game did not start (cycle " << cycle << ")";
    const auto seen = parse_dump(*dump_line);
    ASSERT_TRUE(seen) << *dump_line;
    if (corrupt_copies(dir)) {
      ++unclean_opens;
      ADD_FAILURE() << "the store was moved aside after kill " << kills;
    }
    verify(*seen);
    // The ledger reads its deposits in its first frame; play starts after that.
    ASSERT_TRUE(game.send("{\"op\":\"step\",\"frames\":1}\n"));
    ASSERT_TRUE(game.read_line());

    Model model;
    model.store = *seen;
    for (const char* key : {"D_Crystal_S0", "D_Gold_S0", "Energy0", "D_Barrel_S0", "D_Meteorite_S0"}) {
      const auto v = value_in(*seen, key);
      model.ledger[key] = v && std::holds_alternative<int32_t>(*v) ? std::get<int32_t>(*v) : 0;
    }

    // Several batches; the kill lands somewhere inside the last one.
    const int batches = 1 + pick(4);
    for (int b = 0; b < batches; ++b) {
      std::vector<Command> batch;
      const int groups = 1 + pick(25);
      for (int i = 0; i < groups; ++i)
        for (Command& c : maker.next()) batch.push_back(std::move(c));
      std::string lines;
      for (const Command& c : batch) lines += c.line + "\n";
      ASSERT_TRUE(game.send(lines));
      const bool last = b == batches - 1;
      const size_t to_read = last ? static_cast<size_t>(pick(static_cast<int>(batch.size()) + 1)) : batch.size();
      size_t i = 0;
      for (; i < to_read; ++i) {
        const auto answer = game.read_line();
        ASSERT_TRUE(answer) << "no answer to " << batch[i].line;
        const json a = json::parse(*answer, nullptr, false);
        ASSERT_TRUE(!a.is_discarded() && a.value("ok", false)) << batch[i].line << " -> " << *answer;
        ++answered;
        batch[i].effect(model);
        if (batch[i].read_key) {
          const auto expected = value_in(model.store, *batch[i].read_key);
          const Value got = batch[i].read_text ? Value(a["value"].get<std::string>()) : Value(a["value"].get<int32_t>());
          // An absent key reads as the default.
          const Value want = expected ? *expected : (batch[i].read_text ? Value(std::string()) : Value(int32_t{0}));
          if (got != want) {
            ++mismatched_reads;
            ADD_FAILURE() << "read back " << *batch[i].read_key << " = " << show(got) << ", the game reported "
                          << show(want);
          }
        }
      }
      if (!last) continue;
      // Unanswered commands may have run, in order: each prefix is a possible state.
      possible = {model.store};
      Model ahead = model;
      for (size_t j = i; j < batch.size(); ++j) {
        batch[j].effect(ahead);
        possible.push_back(ahead.store);
      }
      if (pick(2)) std::this_thread::sleep_for(std::chrono::microseconds(pick(400)));
      game.kill_now();
      ++kills;
    }
  }

  // One last start: everything is there, and the game closes normally.
  GameProcess game(dir);
  ASSERT_TRUE(game.send("{\"op\":\"store_dump\"}\n"));
  const auto dump_line = game.read_line();
  ASSERT_TRUE(dump_line);
  const auto seen = parse_dump(*dump_line);
  ASSERT_TRUE(seen);
  verify(*seen);
  EXPECT_EQ(game.finish(), 0);
  EXPECT_FALSE(corrupt_copies(dir));

  RecordProperty("kills", kills);
  RecordProperty("startup_kills", startup_kills);
  RecordProperty("lost_values", lost_values);
  RecordProperty("mismatched_reads", mismatched_reads);
  RecordProperty("unclean_opens", unclean_opens);
  RecordProperty("commands_answered", static_cast<int>(answered));
  RecordProperty("values_checked", static_cast<int>(values_checked));
  std::printf("kill loop: %d kills (%d during start-up), %ld commands answered, %ld values checked, %d lost values, "
              "%d mismatched reads, %d unclean opens (seed %u)\n",
              kills, startup_kills, answered, values_checked, lost_values, mismatched_reads, unclean_opens, seed);
  EXPECT_GE(kills, loops);
  EXPECT_EQ(lost_values, 0);
  EXPECT_EQ(mismatched_reads, 0);
  EXPECT_EQ(unclean_opens, 0);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ob
