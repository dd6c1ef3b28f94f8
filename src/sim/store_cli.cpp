/*
 * Registers the store commands with CLI11, then carries out the parsed one on the save store.
 * Parsing fills the key, value and text flag held in the command object, so it must come before
 * run(), which finds the data directory, takes its lock, opens the store and hands over to
 * run_on(). Results go to one stream and messages to another, so a script can read the output on
 * its own. The standalone entry points build their own parser and then follow the same path.
 */
#include "sim/store_cli.hpp"

#include <CLI/CLI.hpp>
#include <charconv>
#include <iostream>
#include <nlohmann/json.hpp>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "platform/stores.hpp"
#include "sim/cli_checks.hpp"

namespace ob {

namespace {

enum ExitCode { kDone = 0, kStoreFailed = 1, kBadUsage = 2 };

// Keys and texts written by other programs need not be valid UTF-8; show them, do not fail.
std::string json_line(const nlohmann::json& value) {
  // An indent of -1 keeps each entry on one line. The replace handler puts U+FFFD where the
  // default one would throw on a bad byte.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Leaves *value untouched on failure. from_chars takes no leading space or plus sign, so " 5" and
// "+5" are refused.
bool parse_int32(const std::string& text, int32_t* value) {
  const char* first = text.data();
  const char* last = first + text.size();
  int32_t parsed = 0;
  const auto [end, ec] = std::from_chars(first, last, parsed);
  // "12x" parses as 12 but stops before the x, so end differs from last; "2147483648" sets ec to
  // out of range.
  if (ec != std::errc() || end != last || text.empty()) return false;
  *value = parsed;
  return true;
}

// CLI11 keeps references to key_, value_ and text_, so this object must stay at one address until
// parsing is over. get and set can share them because exactly one subcommand is accepted per run.
StoreCli::StoreCli(CLI::App& app, const std::filesystem::path* data_dir) : data_dir_(data_dir) {
  store_ = app.add_subcommand("store", "Look at or change the save store");
  store_->require_subcommand(1);
  dump_ = store_->add_subcommand("dump", "Print every key as a JSON line {\"key\",\"kind\",\"value\"}");
  get_ = store_->add_subcommand("get", "Print the value of KEY as the game reads it (0 or \"\" when absent)");
  get_->add_option("KEY", key_, "The key")->required();
  get_->add_flag("--text", text_, "Read a text instead of an integer");
  set_ = store_->add_subcommand("set", "Store VALUE under KEY");
  set_->add_option("KEY", key_, "The key")->required();
  set_->add_option("VALUE", value_, "A 32-bit integer, or any text with --text")->required();
  set_->add_flag("--text", text_, "Store VALUE as a text");
  reset_ = store_->add_subcommand("reset", "Delete every key, as the game's reset does");
}

bool StoreCli::selected() const { return store_->parsed(); }

int StoreCli::run(std::ostream& out, std::ostream& err) const {
  std::string error;
  const std::filesystem::path dir = resolve_data_dir(data_dir_ ? *data_dir_ : std::filesystem::path(), &error);
  if (!error.empty()) {
    err << "store: " << error << "\n";
    return kStoreFailed;
  }
  bool held_elsewhere = false;
  // Declared before the store, so it is released only after the store has been closed.
  const std::unique_ptr<DataDirLock> lock = DataDirLock::acquire(dir, &error, &held_elsewhere);
  SqliteStore::Options options;
  if (!lock) {
    // Looking is safe beside a running game (the log lets readers see committed values);
    // changing is not.
    if (!held_elsewhere || !dump_->parsed()) {
      err << "store: " << error << "\n";
      return kStoreFailed;
    }
    options.read_only = true;
    // Drops the lock message so that it cannot appear as the reason for a failed open.
    error.clear();
  }
  const std::unique_ptr<SqliteStore> store = SqliteStore::open(store_path(dir), options, &error);
  if (!store) {
    err << "store: cannot open " << store_path(dir).string() << ": " << error << "\n";
    return kStoreFailed;
  }
  return run_on(*store, out, err);
}

int StoreCli::run_on(SaveStore& store, std::ostream& out, std::ostream& err) const {
  if (dump_->parsed()) {
    for (const SaveStore::Entry& entry : store.entries()) {
      nlohmann::json line = {{"key", entry.key}, {"kind", entry.is_text ? "text" : "int"}};
      if (entry.is_text) {
        line["value"] = entry.text_value;
      } else {
        line["value"] = entry.int_value;
      }
      out << json_line(line) << "\n";
    }
    return kDone;
  }
  if (get_->parsed()) {
    if (text_) {
      out << store.get_text(key_) << "\n";
    } else {
      out << store.get_int(key_) << "\n";
    }
    // The game reads a key of the other kind as the default; say so rather than look empty.
    for (const SaveStore::Entry& entry : store.entries()) {
      // The hint goes to err and the exit code stays 0, so the output still holds just the value.
      if (entry.key == key_ && entry.is_text != text_) {
        err << "store get: " << key_ << " holds " << (entry.is_text ? "a text; add --text" : "an integer; drop --text")
            << "\n";
      }
    }
    return kDone;
  }
  if (set_->parsed()) {
    bool written = false;
    if (text_) {
      written = store.set_text(key_, value_);
    } else {
      int32_t number = 0;
      // A number such as 3000000000 ends here as bad usage, before anything is written.
      if (!parse_int32(value_, &number)) {
        err << "store set: VALUE \"" << value_ << "\" is not a 32-bit integer (-2147483648 to 2147483647); "
            << "add --text to store it as a text\n";
        return kBadUsage;
      }
      written = store.set_int(key_, number);
    }
    if (!written) {
      err << "store set: the store refused the write (see the log)\n";
      return kStoreFailed;
    }
    return kDone;
  }
  if (reset_->parsed()) {
    if (!store.delete_all()) {
      err << "store reset: the store refused to delete the keys (see the log)\n";
      return kStoreFailed;
    }
    return kDone;
  }
  // Reached when run() is called although no store command was parsed; selected() tells
  // beforehand.
  err << "store: name a command: dump, get, set or reset\n";
  return kBadUsage;
}

std::unique_ptr<StoreCli> add_store_commands(CLI::App& app, const std::filesystem::path* data_dir) {
  return std::make_unique<StoreCli>(app, data_dir);
}

int run_store_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"Orebase save store tool", "orebase"};
  std::filesystem::path data_dir;
  app.fallthrough();  // --data-dir before or after "store ..."
  app.add_option("--data-dir", data_dir, "Where the save store lives (default $XDG_DATA_HOME/orebase)")
      ->check(non_empty_path());
  app.require_subcommand(1);
  // Takes the address of data_dir while it is still empty; parsing fills it before run() reads it.
  StoreCli store(app, &data_dir);
  // CLI11 takes the arguments reversed when given as a vector.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    const int code = report_parse_error(app, e, out, err);
    // CLI11 also throws for --help, with code 0, which counts as done; its various error codes all
    // become 2.
    return code == 0 ? kDone : kBadUsage;
  }
  return store.run(out, err);
}

// Call this once per process: spdlog throws when a logger name is registered twice.
int run_store_cli(int argc, char** argv) {
  // Standard output carries the data (dump, get); log lines must not mix into it.
  spdlog::set_default_logger(spdlog::stderr_color_mt("store"));
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return run_store_cli(args, std::cout, std::cerr);
}

}  // namespace ob
