/*
 * Converts screen texts between UTF-8 and code page 437. On the way to code page 437,
 * NextCodePoint decodes one character at a time and Cp437 writes exactly one byte for it, so the
 * length of the result is the number of columns.
 */
#include "screens/cp437_text.h"

#include <cstdint>
#include <optional>

#include "door/core/caller_charset.h"

namespace screens {
namespace {

// Decodes one UTF-8 character at `pos` (advancing it); malformed bytes decode as '?'.
char32_t NextCodePoint(std::string_view text, size_t& pos) {
  const auto lead = static_cast<uint8_t>(text[pos++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t value = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return U'?';
  }
  for (int i = 0; i < extra; ++i) {
    // The byte is tested before it is consumed, so a cut sequence followed by 'A' gives '?' and
    // then 'A'.
    if (pos >= text.size() || (static_cast<uint8_t>(text[pos]) & 0xC0) != 0x80) return U'?';
    // Each further byte adds six bits: E2 95 90 gives 0x2, 0x95, then 0x2550, the double line.
    value = (value << 6) | (static_cast<uint8_t>(text[pos++]) & 0x3F);
  }
  return value;
}

}  // namespace

std::string Cp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t c = NextCodePoint(utf8, pos);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const std::optional<uint8_t> byte = door::Cp437HighByteFor(c);
    out += byte ? static_cast<char>(*byte) : '?';
  }
  return out;
}

std::string Utf8FromCp437(std::string_view bytes) {
  return door::Cp437AsUtf8(bytes);
}

std::string Repeat(std::string_view utf8, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += utf8;
  return out;
}

}  // namespace screens
