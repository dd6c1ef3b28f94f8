/*
 * Loads a table of English texts and translates whole texts or their pieces with it. load sorts
 * the entries into exact texts, those with '#' for numbers, and leads that may begin a longer
 * text. translate answers from a cache and otherwise calls translate_parts, which tries the exact
 * text, then the numbered form, then a lead, then a trailing count, calling itself on the pieces.
 * What nothing matches comes back in English.
 */
#include "platform/catalogue.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ob {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Figures, separators and units that a count or a time is made of ("3/15", "0 : 0", "x2").
bool count_part(std::string_view s) {
  // At least one digit is required, so a lone "x" or "-" is not taken for a count.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return is_digit(c) || c == '/' || c == ' ' || c == ':' || c == '.' || c == 'x' || c == '%' || c == '-' || c == '+';
  }) && std::any_of(s.begin(), s.end(), is_digit);
}

constexpr int kMaxDepth = 4;  // pieces of pieces, for a text nested a little

}  // namespace

// Fills only the first '#': "SPEED x#" with 2 gives "SPEED x2". A text without one comes back
// unchanged.
std::string with_number(const char* text, long long n) {
  std::string s(text);
  if (const size_t at = s.find('#'); at != std::string::npos) s.replace(at, 1, std::to_string(n));
  return s;
}

std::string numbers_as_hash(std::string_view text, std::vector<std::string>* numbers) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (!is_digit(text[i])) {
      out += text[i++];
      continue;
    }
    size_t j = i;
    while (j < text.size() && is_digit(text[j])) ++j;
    // A point joins the number only when a digit follows: "1.5" becomes "#", but "3." becomes
    // "#.".
    if (j + 1 < text.size() && text[j] == '.' && is_digit(text[j + 1]))
      for (++j; j < text.size() && is_digit(text[j]);) ++j;
    if (numbers) numbers->emplace_back(text.substr(i, j - i));
    out += '#';
    i = j;
  }
  return out;
}

bool Catalogue::load(const std::filesystem::path& file, std::string* error) {
  // Everything is emptied before the file is opened, so a failed load leaves no entries and
  // translate returns its input. The cache must go too, or it would keep answering from the old
  // table.
  exact_.clear();
  numbered_.clear();
  leads_.clear();
  cache_.clear();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = "no catalogue " + file.string();
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, broken JSON yields a discarded value, which is not an object and
  // so fails the next test.
  const auto j = nlohmann::json::parse(text.str(), nullptr, false);
  if (!j.is_object()) {
    if (error) *error = file.string() + " is not a catalogue (an object of English texts to translations)";
    return false;
  }
  size_t skipped = 0;
  for (const auto& [english, v] : j.items()) {
    if (english.empty() || !v.is_string() || v.get<std::string>().empty()) {
      ++skipped;
      continue;
    }
    const std::string& t = v.get<std::string>();
    exact_[english] = t;
    if (english.find('#') != std::string::npos) numbered_[english] = t;
    const char last = english.back();
    if (english.size() >= 2 && (last == ' ' || last == ':')) leads_.push_back(english);
  }
  // translate_parts takes the first lead that fits, so a longer lead must come before a shorter
  // one that begins it.
  std::sort(leads_.begin(), leads_.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  if (error && skipped) *error = file.string() + ": " + std::to_string(skipped) + " entries are not text to text";
  return true;
}

// Fills the cache although it is const, so calls on one catalogue from several threads need a lock
// around them.
std::string Catalogue::translate(std::string_view english) const {
  if (exact_.empty() || english.empty()) return std::string(english);
  const std::string key(english);
  if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
  std::string out = translate_parts(english, 0);
  // Texts that change every frame (a countdown) must not fill memory.
  if (cache_.size() > 4096) cache_.clear();
  cache_.emplace(key, out);
  return out;
}

std::string Catalogue::translate_parts(std::string_view english, int depth) const {
  if (const auto it = exact_.find(std::string(english)); it != exact_.end()) return it->second;
  // The depth limit ends the recursion on texts with many leads or counts; the piece left over
  // stays in English. A bare count such as "3/15" needs no translation.
  if (english.empty() || depth > kMaxDepth || count_part(english)) return std::string(english);
  // The same text with other numbers.
  std::vector<std::string> numbers;
  // "SPEED x2" is looked up as "SPEED x#" with "2" kept aside. The numbers refill the
  // translation's '#' signs from left to right, so a translation cannot change their order, and a
  // surplus '#' stays as it is.
  const std::string hashed = numbers_as_hash(english, &numbers);
  if (!numbers.empty())
    if (const auto it = numbered_.find(hashed); it != numbered_.end()) {
      std::string out;
      size_t n = 0;
      for (char c : it->second) {
        if (c == '#' && n < numbers.size())
          out += numbers[n++];
        else
          out += c;
      }
      return out;
    }
  // A catalogued lead and what follows it.
  for (const std::string& lead : leads_)
    if (english.size() > lead.size() && english.substr(0, lead.size()) == lead)
      return exact_.at(lead) + translate_parts(english.substr(lead.size()), depth + 1);
  // A word and its count.
  if (const size_t space = english.rfind(' '); space != std::string_view::npos && space > 0) {
    // For "crystal 0 / 10" the last space leaves only "10", but the search from the front finds "0
    // / 10" after the first space and cuts there, so "crystal" is looked up alone.
    size_t cut = space;
    // The count may hold spaces itself ("0 / 10"): take the longest such tail.
    for (size_t s = english.find(' '); s != std::string_view::npos && s < space; s = english.find(' ', s + 1))
      if (count_part(english.substr(s + 1))) {
        cut = s;
        break;
      }
    if (count_part(english.substr(cut + 1)))
      return translate_parts(english.substr(0, cut), depth + 1) + std::string(english.substr(cut));
  }
  return std::string(english);
}

std::string system_language() {
  // The first variable that is set and not empty decides, even when its value only leads to "en";
  // later ones are then not read.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    const std::string s(v);
    if (s == "C" || s == "POSIX" || s.rfind("C.", 0) == 0) return "en";
    std::string code;
    for (char c : s) {
      if (!std::isalpha(static_cast<unsigned char>(c))) break;
      code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Letters are taken up to the first other character, so "de_DE.UTF-8" gives "de". A run of one
    // letter, or of more than three, gives "en".
    if (code.size() >= 2 && code.size() <= 3) return code;
    return "en";
  }
  return "en";
}

}  // namespace ob
