#pragma once
// For tests that run the game through a shell command line and read back what it wrote.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ob::test {

// `s` as one single-quoted shell word.
inline std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The whole file; empty when it cannot be read.
inline std::string read_whole(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace ob::test
