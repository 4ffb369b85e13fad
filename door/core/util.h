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
  uint64_t WholeValue(uint64_t cap = UINT64_MAX) const;
};
ScannedNumber ScanNumber(std::string_view text, const NumberRules& rules);
// The rules of TextNumber: codes 0..32 skipped, "-" the only sign, no fraction.
inline constexpr NumberRules kTextNumberRules{LeadingBlanks::ControlsAndSpaces, false, false};
// Reads by kTextNumberRules, the digits with 16-bit wrap-around.
int16_t TextNumber(std::string_view s);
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
