#pragma once
// The languages the game speaks. English is what the scenes and the code
// say; a catalogue ("lang/<code>.json", one object of English text ->
// translation) gives another language the same texts. The front end passes
// every text it draws through translate(), so the game's logic and its save
// only ever see English.
//
// A text not in the catalogue is looked at in parts: its numbers stand for
// any number ("SPEED x#" covers "SPEED x2"), a name after a catalogued lead
// ("Next: " then "Solar battery") is translated piece by piece, and a count
// after a catalogued word ("crystal 3/15") keeps its figures. What is left is
// shown in English.
#include "platform/texts.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ob {


class Catalogue {
 public:
  // English: every text as it is.
  Catalogue() = default;
  // Reads `file`; false with `error` when it is missing or not a catalogue
  // (an object of texts to texts). Entries that are not text to text are
  // skipped with a word in `error` but the rest is used.
  bool load(const std::filesystem::path& file, std::string* error);
  const std::string& language() const { return language_; }
  void set_language(std::string code) { language_ = std::move(code); }
  bool empty() const { return exact_.empty(); }
  size_t size() const { return exact_.size(); }
  bool has(const std::string& english) const { return exact_.count(english) > 0; }
  const std::unordered_map<std::string, std::string>& entries() const { return exact_; }

  std::string translate(std::string_view english) const;

 private:
  std::string translate_parts(std::string_view english, int depth) const;
  std::string language_ = "en";
  std::unordered_map<std::string, std::string> exact_;
  // Entries with '#' for numbers, by their text with every number as '#'.
  std::unordered_map<std::string, std::string> numbered_;
  // Entries that can lead a longer text ("Next: "), longest first.
  std::vector<std::string> leads_;
  mutable std::unordered_map<std::string, std::string> cache_;
};

// The language the system's locale asks for (LC_ALL, LC_MESSAGES, LANG):
// its two-letter code ("de" for de_DE.UTF-8), "en" for C, POSIX or none.
std::string system_language();

// Every number (digits, with a decimal part) in `text` as '#', and the numbers taken out.
std::string numbers_as_hash(std::string_view text, std::vector<std::string>* numbers = nullptr);

}  // namespace ob
