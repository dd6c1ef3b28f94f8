#pragma once
// The `store` command: look at and change the save store from a shell or a script.
//
//   store dump                  every key as a JSON line {"key":..,"kind":"int"|"text","value":..}
//   store get KEY [--text]      the value as the game reads it (0 or "" when absent)
//   store set KEY VALUE [--text] without --text VALUE must be a 32-bit integer
//   store reset                 delete every key
//
// A VALUE starting with '-' that is not a number needs "--" before it: store set --text K -- -x
// Exit codes: 0 done, 1 the store could not be opened or written, 2 bad usage.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace ob {

class SaveStore;

class StoreCli {
 public:
  // Adds "store" with its four commands to `app`. `data_dir` points at the --data-dir value (empty
  // for the default location); it is read when run() is called and must outlive this object.
  StoreCli(CLI::App& app, const std::filesystem::path* data_dir);
  StoreCli(const StoreCli&) = delete;
  StoreCli& operator=(const StoreCli&) = delete;

  // After parsing: whether the command line named the store command.
  bool selected() const;
  // Opens the store in the data directory and runs the parsed command.
  int run(std::ostream& out, std::ostream& err) const;
  // Runs the parsed command on a store that is already open.
  int run_on(SaveStore& store, std::ostream& out, std::ostream& err) const;

 private:
  const std::filesystem::path* data_dir_;
  CLI::App* store_ = nullptr;
  CLI::App* dump_ = nullptr;
  CLI::App* get_ = nullptr;
  CLI::App* set_ = nullptr;
  CLI::App* reset_ = nullptr;
  std::string key_;
  std::string value_;
  bool text_ = false;
};

// Convenience for main.cpp: the command object lives as long as `app` needs it.
std::unique_ptr<StoreCli> add_store_commands(CLI::App& app, const std::filesystem::path* data_dir);

// Standalone form: parses "[--data-dir DIR] store ..." (args without the program name) and runs it.
int run_store_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int run_store_cli(int argc, char** argv);

// Parses a whole decimal 32-bit integer ("-12", "777"); false for anything else.
bool parse_int32(const std::string& text, int32_t* value);

}  // namespace ob
