/*
 * Decodes UTF-8 by hand to count 16-bit units, and builds the nickname check on that count, so
 * malformed text fails before its characters are looked at.
 */
#include "services/nickname_rules.hpp"

namespace ob {

bool utf16_length(std::string_view text, std::size_t* length) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      code = lead & 0x07;
    } else {
      return false;
    }
    // A three-byte lead at index 4 of a 6-byte text needs index 6, so it is refused before the
    // loop reads past the end.
    if (i + extra >= text.size() && extra > 0) return false;  // cut short
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // Bytes C1 81 decode to 0x41, below the two-byte minimum 0x80, and are refused.
    if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    units += code >= 0x10000 ? 2 : 1;
    i += extra + 1;
  }
  *length = units;
  return true;
}

bool valid_nickname(std::string_view text) {
  std::size_t units = 0;
  if (!utf16_length(text, &units) || units < 2) return false;
  // A bytewise search is enough: bytes of multi-byte characters are all 0x80 or above and cannot
  // match these ASCII signs.
  return text.find_first_of(".#$[]/") == std::string_view::npos;
}

}  // namespace ob
