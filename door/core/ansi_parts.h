// The parts of a printed piece's cursor and colour sequences, made at compile time, so
// that a piece's sequences are three word moves (markup.h PutAnsiCursorAndColour). Pure.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

namespace door::ansi_parts {

// "00" to "99": the two digits of a number below 100.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The ANSI base colour digit of a text-mode colour 0..7.
inline constexpr std::array<char, 8> kAnsiDigit = {'0', '4', '2', '6', '1', '5', '3', '7'};

// The parts of a piece's cursor and colour sequences for rows and columns below 100 and
// colours 0..15: ESC [ row ;  then  col H ESC [  then  {0|1} ; 3f ; 4b m (eight bytes).
struct SequencePart {
  std::array<char, 8> bytes{};
  size_t length = 0;
};
constexpr size_t PutDigits(std::array<char, 8>& bytes, size_t at, unsigned number) {
  if (number >= 10) bytes[at++] = kDigitPairs[2 * number];
  bytes[at++] = kDigitPairs[2 * number + 1];
  return at;
}
inline constexpr std::array<SequencePart, 100> kRowParts = [] {
  std::array<SequencePart, 100> parts{};
  for (unsigned row = 1; row < 100; ++row) {
    SequencePart& part = parts[row];
    part.bytes[0] = '\x1b';
    part.bytes[1] = '[';
    const size_t at = PutDigits(part.bytes, 2, row);
    part.bytes[at] = ';';
    part.length = at + 1;
  }
  return parts;
}();
inline constexpr std::array<SequencePart, 100> kColumnParts = [] {
  std::array<SequencePart, 100> parts{};
  for (unsigned col = 1; col < 100; ++col) {
    SequencePart& part = parts[col];
    const size_t at = PutDigits(part.bytes, 0, col);
    part.bytes[at] = 'H';
    part.bytes[at + 1] = '\x1b';
    part.bytes[at + 2] = '[';
    part.length = at + 3;
  }
  return parts;
}();
inline constexpr std::array<std::array<char, 8>, 256> kColourParts = [] {
  std::array<std::array<char, 8>, 256> parts{};
  for (unsigned fg = 0; fg < 16; ++fg) {
    for (unsigned bg = 0; bg < 16; ++bg) {
      parts[fg * 16 + bg] = {fg >= 8 ? '1' : '0', ';', '3', kAnsiDigit[fg & 7], ';', '4',
                             kAnsiDigit[bg & 7],  'm'};
    }
  }
  return parts;
}();

// ESC [ row ; col H ESC [ {0|1} ; 3f ; 4b m at `end` for a row and a column 1..99 and
// colours 0..15 (the caller checks): three parts from the tables, each moved as one word
// (the room beyond a part is overwritten by the next one, or left unused). Returns the end.
inline char* PutCursorAndColour(char* end, unsigned row, unsigned col, unsigned fg, unsigned bg) {
  const SequencePart& rowPart = kRowParts[row];
  std::memcpy(end, rowPart.bytes.data(), 8);
  end += rowPart.length;
  const SequencePart& colPart = kColumnParts[col];
  std::memcpy(end, colPart.bytes.data(), 8);
  end += colPart.length;
  std::memcpy(end, kColourParts[fg * 16 + bg].data(), 8);
  return end + 8;
}

}  // namespace door::ansi_parts
