#include "screens/cp437_text.h"

#include <array>
#include <cstdint>

#include "door/cp437.h"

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
    if (pos >= text.size() || (static_cast<uint8_t>(text[pos]) & 0xC0) != 0x80) return U'?';
    value = (value << 6) | (static_cast<uint8_t>(text[pos++]) & 0x3F);
  }
  return value;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The upper half of code page 437 as Unicode, read once from the door's table.
const std::array<char32_t, 128>& UpperHalf() {
  static const std::array<char32_t, 128> table = [] {
    std::array<char32_t, 128> glyphs{};
    for (int b = 0; b < 128; ++b) glyphs[b] = door::Cp437ToUnicode(static_cast<uint8_t>(128 + b));
    return glyphs;
  }();
  return table;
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
    char byte = '?';
    const auto& glyphs = UpperHalf();
    for (int b = 0; b < 128; ++b) {
      if (glyphs[b] == c) {
        byte = static_cast<char>(128 + b);
        break;
      }
    }
    out += byte;
  }
  return out;
}

std::string Utf8FromCp437(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char b : bytes) AppendUtf8(out, door::Cp437ToUnicode(static_cast<uint8_t>(b)));
  return out;
}

std::string Repeat(std::string_view utf8, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += utf8;
  return out;
}

}  // namespace screens
