#include "door/core/caller_charset.h"

#include <algorithm>
#include <array>

#include "door/core/cp437.h"

namespace door {
namespace {

// The lead byte tells the length and each later byte carries six bits: 0x2588 is sent as E2 96 88.
void AppendUtf8(char32_t c, std::string& out) {
  char bytes[4];
  size_t length = 0;
  if (c < 0x80) {
    bytes[length++] = static_cast<char>(c);
  } else if (c < 0x800) {
    bytes[length++] = static_cast<char>(0xC0 | (c >> 6));
    bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes[length++] = static_cast<char>(0xE0 | (c >> 12));
    bytes[length++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes[length++] = static_cast<char>(0xF0 | (c >> 18));
    bytes[length++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[length++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  out.append(bytes, length);
}

// The smallest character that needs a sequence of `length` bytes (shorter forms of it
// are overlong and malformed).
char32_t SmallestOfLength(int length) {
  return length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
}

// The characters of the bytes 0x80-0xFF with their bytes, in character order (a
// character shown by two bytes: the lower one first), made when the program is built.
struct HighByte {
  char32_t character;
  uint8_t byte;
};
constexpr std::array<HighByte, 128> kHighBytesByCharacter = [] {
  std::array<HighByte, 128> entries{};
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    entries[static_cast<size_t>(byte - 0x80)] = {Cp437ToUnicode(static_cast<uint8_t>(byte)),
                                                 static_cast<uint8_t>(byte)};
  }
  std::sort(entries.begin(), entries.end(), [](const HighByte& a, const HighByte& b) {
    return a.character != b.character ? a.character < b.character : a.byte < b.byte;
  });
  return entries;
}();

// The box drawing, block and shade characters (U+2500-U+25FF, most of the high bytes a
// screen is drawn with) looked up directly: their byte, or 0 for none.
constexpr char32_t kBoxFirst = 0x2500;
constexpr std::array<uint8_t, 256> kBoxBytes = [] {
  std::array<uint8_t, 256> bytes{};
  for (auto entry = kHighBytesByCharacter.rbegin(); entry != kHighBytesByCharacter.rend();
       ++entry) {
    // From the end, so that a character of two bytes keeps the lower one.
    if (entry->character >= kBoxFirst && entry->character < kBoxFirst + bytes.size()) {
      bytes[entry->character - kBoxFirst] = entry->byte;
    }
  }
  return bytes;
}();

}  // namespace

std::string Cp437AsUtf8(std::string_view text) {
  std::string out;
  AppendCallerText(CallerCharset::Utf8, text, out);
  return out;
}

std::string CallerText(CallerCharset charset, std::string_view text) {
  std::string out;
  AppendCallerText(charset, text, out);
  return out;
}

void AppendCallerText(CallerCharset charset, std::string_view text, std::string& out) {
  if (charset == CallerCharset::Cp437) {
    out.append(text);
    return;
  }
  // Three bytes is the most a code page 437 character takes, as all of them lie below 0x10000, so
  // the loop need not reallocate.
  out.reserve(out.size() + text.size() * 3);
  size_t at = 0;
  while (at < text.size()) {
    // Printable ASCII is itself: a run of it goes in one append.
    size_t end = at;
    // Control bytes and 0x7F end the run because they must go out as glyphs; appended raw, the
    // terminal would act on them.
    while (end < text.size() && static_cast<uint8_t>(text[end]) >= 0x20 &&
           static_cast<uint8_t>(text[end]) < 0x7F) {
      ++end;
    }
    out.append(text.data() + at, end - at);
    if (end == text.size()) break;
    AppendUtf8(Cp437ToUnicode(static_cast<uint8_t>(text[end])), out);
    at = end + 1;
  }
}

std::optional<CallerCharset> CallerCharsetFromName(std::string_view name) {
  std::string key;
  for (const char c : name) {
    // The whole key must match afterwards: "cp-437" becomes CP437 and is found, "CP437X" is not.
    if (c == '-' || c == '_' || c == '.' || c == ' ' || c == '\t') continue;
    key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (const std::string_view cp437 :
       {"CP437", "IBM437", "437", "CSPC8CODEPAGE437", "PC8", "IBMPC", "OEM437"}) {
    if (key == cp437) return CallerCharset::Cp437;
  }
  if (key == "UTF8" || key == "CSUTF8") return CallerCharset::Utf8;
  return std::nullopt;
}

std::optional<uint8_t> Cp437HighByteFor(char32_t character) {
  if (character < 0x80) return std::nullopt;
  if (character >= kBoxFirst && character < kBoxFirst + kBoxBytes.size()) {
    const uint8_t byte = kBoxBytes[character - kBoxFirst];
    if (byte == 0) return std::nullopt;
    return byte;
  }
  const auto& table = kHighBytesByCharacter;
  const auto found = std::lower_bound(
      table.begin(), table.end(), character,
      [](const HighByte& entry, char32_t wanted) { return entry.character < wanted; });
  if (found == table.end() || found->character != character) return std::nullopt;
  return found->byte;
}

void Utf8KeyDecoder::SetCharset(CallerCharset charset) {
  charset_ = charset;
  // Abandons a half-read character; the next lead byte sets code_ and length_ afresh.
  needed_ = 0;
}

void Utf8KeyDecoder::Feed(std::string_view in, std::string& out) {
  if (charset_ == CallerCharset::Cp437) {
    out.append(in);
    return;
  }
  for (const char raw : in) {
    const auto byte = static_cast<unsigned char>(raw);
    if (byte >= 0x80 && byte <= 0xBF) {
      if (needed_ == 0) continue;  // a continuation byte of nothing
      // For C3 A9 the lead leaves 3, and 3 * 64 + 0x29 gives 0xE9.
      code_ = (code_ << 6) | (byte & 0x3F);
      ++length_;
      if (--needed_ == 0) Finish(out);
      continue;
    }
    needed_ = 0;  // whatever was begun is cut off: dropped whole
    if (byte < 0x80) {
      out.push_back(raw);
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      code_ = byte & 0x1F;
      needed_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      code_ = byte & 0x0F;
      needed_ = 2;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      code_ = byte & 0x07;
      needed_ = 3;
    }  // 0xC0, 0xC1, 0xF5-0xFF never begin a character
    length_ = 1;
  }
}

void Utf8KeyDecoder::Finish(std::string& out) {
  // Feed checks only the byte ranges, so overlong forms, surrogates and values past the last
  // character are caught here: E0 80 AF gathers to 0x2F, below the 0x800 a three-byte form must
  // reach, and yields no key.
  const bool wellFormed = code_ >= SmallestOfLength(length_) && code_ <= 0x10FFFF &&
                          !(code_ >= 0xD800 && code_ <= 0xDFFF);
  if (!wellFormed) return;
  if (const std::optional<uint8_t> byte = Cp437HighByteFor(code_)) {
    out.push_back(static_cast<char>(*byte));
  }
}

}  // namespace door
