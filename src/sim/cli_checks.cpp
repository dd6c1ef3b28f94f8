/*
 * Builds CLI11 validators that look at the raw text of an option and answer with an empty string
 * to accept it or a message to refuse it. They only judge: none of them changes the text or hands
 * on the number it parsed. Refusals open with "must", and report_parse_error relies on that
 * wording when it joins the option's name to the message. That function is the last step after a
 * failed parse, choosing the output stream, the wording and the exit code.
 */
#include "sim/cli_checks.hpp"

#include <charconv>
#include <filesystem>
#include <limits>
#include <ostream>

namespace ob {

namespace {

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// The subcommands the command line named, outermost first ("store get").
std::string command_path(const CLI::App& app) {
  // Each name goes in with a space before it, so the result can follow the program's name
  // directly, and it stays empty when no subcommand was given.
  std::string path;
  const CLI::App* at = &app;
  for (;;) {
    const CLI::App* next = nullptr;
    for (const CLI::App* sub : at->get_subcommands())
      if (sub->parsed()) next = sub;
    if (!next) return path;
    path += " " + next->get_name();
    at = next;
  }
}

}  // namespace

CLI::Validator whole_number(uint64_t min, uint64_t max) {
  // An upper bound nobody would reach by hand is left out of the message.
  const bool open_ended = min > 0 && max >= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  // With min 1 and max 2147483647 this reads "of at least 1"; with min 0 both ends are always
  // named.
  const std::string range = open_ended ? "of at least " + std::to_string(min)
                                       : "from " + std::to_string(min) + " to " + std::to_string(max);
  return CLI::Validator(
      [min, max, range](std::string& text) -> std::string {
        uint64_t value = 0;
        const char* end = text.data() + text.size();
        // The whole text must be consumed: "12x" parses as 12 but stops before the x, and a number
        // too big for 64 bits comes back as an error in ec.
        const auto [stop, ec] = std::from_chars(text.data(), end, value);
        // from_chars takes no sign for unsigned numbers, so "-1" stops at once.
        if (text.empty() || ec != std::errc() || stop != end || value < min || value > max)
          return "must be a whole number " + range + " (not " + in_quotes(text) + ")";
        return {};
      },
      "N");
}

// Both ends count, so "1-16" is 16 seeds and "7" gives first = last = 7. The outputs may already
// be written when the result is false, so use them only after true.
bool parse_seed_range(const std::string& text, uint64_t& first, uint64_t& last) {
  const auto number = [](std::string_view t, uint64_t& v) {
    const auto [stop, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return !t.empty() && ec == std::errc() && stop == t.data() + t.size();
  };
  const std::string_view all(text);
  // Splits at the first dash. "-5" leaves an empty first half and "1-2-3" leaves "2-3" as the
  // second, and number() refuses both.
  const size_t dash = all.find('-');
  if (dash == std::string_view::npos) {
    if (!number(all, first)) return false;
    last = first;
  } else if (!number(all.substr(0, dash), first) || !number(all.substr(dash + 1), last)) {
    return false;
  }
  // The order test comes first so that the unsigned subtraction cannot wrap. "1-10000" differs by
  // 9999 and passes; "0-10000" is one seed too many.
  return first <= last && last - first < kMaxSeedRange;
}

CLI::Validator seed_range() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // These are dropped after the check; a caller gets the numbers by running parse_seed_range
        // on the accepted text itself.
        uint64_t first = 0, last = 0;
        if (!parse_seed_range(text, first, last))
          return "must be a seed or a range FIRST-LAST such as 1-16, of at most " + std::to_string(kMaxSeedRange) +
                 " seeds (not " + in_quotes(text) + ")";
        return {};
      },
      "FIRST-LAST");
}

CLI::Validator positive_number() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        double value = 0;
        const char* end = text.data() + text.size();
        // from_chars also reads "nan" and "inf". The test written as !(value > 0) catches NaN,
        // which a plain value <= 0 would let through, and the upper bound catches infinity.
        const auto [stop, ec] = std::from_chars(text.data(), end, value);
        if (text.empty() || ec != std::errc() || stop != end || !(value > 0) || value > 1e9)
          return "must be a number above 0 (not " + in_quotes(text) + ")";
        return {};
      },
      "NUMBER");
}

CLI::Validator one_of(std::initializer_list<std::string> words) {
  std::vector<std::string> list(words);
  std::string names;
  // Three words a, b and c become "a, b or c"; a single word stands alone.
  for (size_t i = 0; i < list.size(); ++i)
    names += (i == 0 ? "" : (i + 1 == list.size() ? " or " : ", ")) + list[i];
  // The lambda keeps its own copies, because the array behind an initializer_list does not outlive
  // the call that made it.
  return CLI::Validator(
      [list, names](std::string& text) -> std::string {
        for (const std::string& w : list)
          if (text == w) return {};
        return "must be " + names + " (not " + in_quotes(text) + ")";
      },
      names);
}

CLI::Validator non_empty_path() {
  return CLI::Validator(
      [](std::string& text) -> std::string { return text.empty() ? "must name a folder (it is empty)" : ""; }, "DIR");
}

CLI::Validator existing_folder() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // With an error_code, a path that cannot be examined gives false instead of throwing, so
        // it is reported like a missing folder.
        std::error_code ec;
        if (text.empty()) return "must name a folder (it is empty)";
        return std::filesystem::is_directory(text, ec) ? "" : "must name a folder; there is none at " + in_quotes(text);
      },
      "DIR");
}

CLI::Validator existing_file() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        std::error_code ec;
        if (text.empty()) return "must name a file (it is empty)";
        return std::filesystem::is_regular_file(text, ec) ? "" : "must name a file; there is none at " + in_quotes(text);
      },
      "FILE");
}

int report_parse_error(const CLI::App& app, const CLI::ParseError& e, std::ostream& out, std::ostream& err) {
  // CLI11 throws for --help and --version too, with the success code, and its own exit prints
  // them.
  if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e, out, err);
  std::string message = e.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
    // CLI11's own text lists these backwards; say them in the order typed.
    const std::vector<std::string> extras = app.remaining(true);
    message = extras.size() == 1 ? "unexpected argument" : "unexpected arguments";
    for (size_t i = 0; i < extras.size(); ++i) message += (i ? " " : ": ") + in_quotes(extras[i]);
  } else if (dynamic_cast<const CLI::ValidationError*>(&e)) {
    // "--frames: must be ..." reads better as "--frames must be ...".
    if (const auto at = message.find(": must "); at != std::string::npos) message.erase(at, 1);
  }
  const std::string& name = app.get_name();
  // For a failed "store get" the second line points to "orebase store get --help", when the app is
  // named orebase.
  err << name << ": " << message << "\n"
      << "(see `" << name << command_path(app) << " --help`)\n";
  return kUsageExit;
}

}  // namespace ob
