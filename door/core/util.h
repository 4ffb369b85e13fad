// Small routines the whole game uses.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace door {

// The one random sequence of a run, seeded once.
class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}
  // Uniform in [0, 1).
  double Next();

 private:
  std::mt19937_64 engine_;
};

// floor((high - low + 1) * r + low); RandomRange(1, 0) gives 1.
int RandomRange(Random& random, int low, int high);
// Days of the given month 1..12 (Gregorian leap years); a month outside it gives 31.
int DaysInMonth(int year, int month);
// Decimal digits, "-" in front when negative, no leading blank.
std::string NumberText(int n);
// Skips leading codes 0..32, an optional "-", then digits with 16-bit wrap-around.
inline int16_t TextNumber(std::string_view s) {
  size_t position = 0;
  while (position < s.size() && static_cast<unsigned char>(s[position]) <= 32) ++position;
  bool negative = false;
  if (position < s.size() && s[position] == '-') {
    negative = true;
    ++position;
  }
  uint16_t value = 0;  // unsigned, so the 16-bit wrap-around is well defined
  while (position < s.size() && s[position] >= '0' && s[position] <= '9') {
    value = static_cast<uint16_t>(value * 10U + static_cast<unsigned>(s[position] - '0'));
    ++position;
  }
  if (negative) value = static_cast<uint16_t>(0U - value);
  return static_cast<int16_t>(value);
}
// Without leading and trailing blanks (character 32 only).
std::string Trim(std::string_view s);
// Right-justifies text in `width` columns; a longer text keeps its leftmost characters.
std::string RightJustify(std::string_view text, size_t width);
// Left-justifies (blank-fills on the right); a longer text is cut.
std::string LeftJustify(std::string_view text, size_t width);
// Upper-cases the letters a to z only.
std::string UpperAscii(std::string_view s);
// The text with every control character (0-31 and 127) replaced by `replacement`.
std::string ReplaceControlCharacters(std::string_view text, char replacement);
// Native locking is always there: -1.
inline int ShareCheck() {
  return -1;
}

}  // namespace door
