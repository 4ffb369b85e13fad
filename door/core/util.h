// Small routines the whole game uses.
#pragma once

#include <algorithm>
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

// The characters skipped before a number.
enum class LeadingBlanks {
  Spaces,            // the blank (32) only
  SpacesAndTabs,     // the blank and the tab
  ControlsAndSpaces  // every code 0..32
};
// How a reader takes the number at the front of a text: the blanks it skips, whether "+"
// is a sign as "-" is (else it ends the number), and whether a "." and the digits after
// it belong to the number.
struct NumberRules {
  LeadingBlanks blanks = LeadingBlanks::Spaces;
  bool plusSign = false;
  bool fraction = false;
};
// The number at the front of a text, cut up by its rules: the reading stops at the first
// character that cannot continue it.
struct ScannedNumber {
  bool negative = false;
  std::string_view whole;     // the digits before the point (maybe none)
  std::string_view fraction;  // the digits after it (none without a point)
  bool HasDigits() const { return !whole.empty() || !fraction.empty(); }
  // The whole part's value, held at `cap` once it passes it (every digit still read;
  // a cap is below UINT64_MAX / 10); without a cap, the value modulo 2^64.
  uint64_t WholeValue(uint64_t cap = UINT64_MAX) const {
    uint64_t value = 0;  // unsigned, so without a cap the wrap-around is well defined
    for (char digit : whole) {
      value = std::min(value * 10U + static_cast<uint64_t>(digit - '0'), cap);
    }
    return value;
  }
};

namespace scan_detail {

constexpr bool IsLeadingBlank(char c, LeadingBlanks blanks) {
  switch (blanks) {
    case LeadingBlanks::Spaces:
      return c == ' ';
    case LeadingBlanks::SpacesAndTabs:
      return c == ' ' || c == '\t';
    case LeadingBlanks::ControlsAndSpaces:
      return static_cast<unsigned char>(c) <= 32;
  }
  return false;
}

// The run of digits at `position`, which moves past it.
constexpr std::string_view DigitsAt(std::string_view text, size_t& position) {
  const size_t first = position;
  while (position < text.size() && text[position] >= '0' && text[position] <= '9') ++position;
  return text.substr(first, position - first);
}

}  // namespace scan_detail

// Inline, so that each reader's scan is made for its own rules (TextNumber reads the
// rack's card numbers at every key).
inline ScannedNumber ScanNumber(std::string_view text, const NumberRules& rules) {
  ScannedNumber number;
  size_t position = 0;
  while (position < text.size() && scan_detail::IsLeadingBlank(text[position], rules.blanks)) {
    ++position;
  }
  if (position < text.size() &&
      (text[position] == '-' || (rules.plusSign && text[position] == '+'))) {
    number.negative = text[position] == '-';
    ++position;
  }
  number.whole = scan_detail::DigitsAt(text, position);
  if (rules.fraction && position < text.size() && text[position] == '.') {
    ++position;
    number.fraction = scan_detail::DigitsAt(text, position);
  }
  return number;
}

// The rules of TextNumber: codes 0..32 skipped, "-" the only sign, no fraction.
inline constexpr NumberRules kTextNumberRules{LeadingBlanks::ControlsAndSpaces, false, false};
// Reads by kTextNumberRules, the digits with 16-bit wrap-around.
inline int16_t TextNumber(std::string_view s) {
  const ScannedNumber number = ScanNumber(s, kTextNumberRules);
  // The low 16 bits of the value modulo 2^64 are those of 16-bit arithmetic.
  auto value = static_cast<uint16_t>(number.WholeValue());
  if (number.negative) value = static_cast<uint16_t>(0U - value);
  return static_cast<int16_t>(value);
}
// Without leading and trailing blanks: character 32 only, or every character of `blanks`.
std::string Trim(std::string_view s, std::string_view blanks = " ");
// Right-justifies text in `width` columns; a longer text keeps its leftmost characters.
std::string RightJustify(std::string_view text, size_t width);
// Left-justifies (blank-fills on the right); a longer text is cut.
std::string LeftJustify(std::string_view text, size_t width);
// Upper-cases the letters a to z only.
std::string UpperAscii(std::string_view s);
// Whether the text holds a control character (0-31 or 127).
inline bool HasControlCharacters(std::string_view text) {
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) return true;
  }
  return false;
}
// The text with every control character (0-31 and 127) replaced by `replacement`.
std::string ReplaceControlCharacters(std::string_view text, char replacement);

}  // namespace door
