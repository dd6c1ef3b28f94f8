#pragma once
// Checks of command-line values with plain messages, and the one way the
// `orebase` commands report a command line they cannot use.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace ob {

// A whole decimal number in [min, max], written as digits only ("-1" and
// "1e3" are refused rather than wrapped or rounded).
CLI::Validator whole_number(uint64_t min, uint64_t max);
// Seeds "FIRST-LAST" (or one seed), at most kMaxSeedRange of them.
inline constexpr uint64_t kMaxSeedRange = 10000;
bool parse_seed_range(const std::string& text, uint64_t& first, uint64_t& last);
CLI::Validator seed_range();
// A number (decimals allowed) above 0.
CLI::Validator positive_number();
// One of the given words.
CLI::Validator one_of(std::initializer_list<std::string> words);
// A path that is not empty (an empty value must not quietly mean "the default").
CLI::Validator non_empty_path();
// An existing folder / file, named in the message.
CLI::Validator existing_folder();
CLI::Validator existing_file();

// Exit code of a command line that cannot be used.
inline constexpr int kUsageExit = 2;

// After a failed parse: --help and --version print to `out` and give 0;
// anything else is one line on `err` ("orebase: --frames must be ..."), with a
// pointer to --help, and gives kUsageExit.
int report_parse_error(const CLI::App& app, const CLI::ParseError& e, std::ostream& out, std::ostream& err);

}  // namespace ob
