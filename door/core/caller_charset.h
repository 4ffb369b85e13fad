// The character set of the caller's terminal: code page 437 bytes as they are, or UTF-8.
// Only the bytes on the caller's link change; everything inside the door stays code
// page 437.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace door {

enum class CallerCharset { Cp437, Utf8 };

// The character set a name stands for, as boards and terminals write it, in any case
// and with or without "-", "_", "." or blanks: code page 437 for CP437, IBM437, 437,
// CSPC8CODEPAGE437, PC8, IBMPC and OEM437; UTF-8 for UTF-8 (UTF8) and CSUTF8. Nothing
// for any other name.
std::optional<CallerCharset> CallerCharsetFromName(std::string_view name);

// A text of code page 437 characters as UTF-8: every byte as the character the local
// console shows for it (0x01-0x1F and 0x7F as their glyphs, 0x00 as a blank).
std::string Cp437AsUtf8(std::string_view text);

// The bytes of a text of code page 437 characters for a terminal of `charset`.
std::string CallerText(CallerCharset charset, std::string_view text);
// The same, appended to `out`.
void AppendCallerText(CallerCharset charset, std::string_view text, std::string& out);

// The code page 437 byte 0x80-0xFF that shows `character`; nothing for characters that
// have none there (ASCII and the glyphs of the control bytes included).
std::optional<uint8_t> Cp437HighByteFor(char32_t character);

// Reads the caller's typing as UTF-8, one key per character: ASCII passes; a multibyte
// character becomes its code page 437 byte (0x80-0xFF) when it has one and is dropped
// whole otherwise; a malformed or cut-off sequence is dropped whole, never split into
// bytes. In code page 437 mode every byte passes as it is.
class Utf8KeyDecoder {
 public:
  void SetCharset(CallerCharset charset);
  // Appends the keys of `in` to `out`, keeping a character split over reads.
  void Feed(std::string_view in, std::string& out);

 private:
  void Finish(std::string& out);

  CallerCharset charset_ = CallerCharset::Cp437;
  char32_t code_ = 0;
  int needed_ = 0;  // continuation bytes still to come
  int length_ = 0;  // bytes of the character so far
};

}  // namespace door
