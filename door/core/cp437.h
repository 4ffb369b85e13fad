// Code page 437 on a Unicode console.
#pragma once

#include <cstdint>

namespace door {

// The Unicode character a PC screen shows for a code page 437 byte (0x01-0x1F and 0x7F
// as their glyphs, 0x00 as a blank).
char32_t Cp437ToUnicode(uint8_t byte);
// A printable ASCII stand-in for consoles without a UTF-8 locale ('+', '-', '|', '#'...).
char Cp437AsciiStandIn(uint8_t byte);

}  // namespace door
