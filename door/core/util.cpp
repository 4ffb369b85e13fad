/*
 * Draws random numbers, answers a calendar question and shapes short texts for the rest of the
 * door. RandomRange takes one draw from Random::Next, so each call moves the caller's engine on;
 * the other functions keep no state and hand back new values.
 */
#include "door/core/util.h"

#include <algorithm>
#include <cmath>

namespace door {

double Random::Next() {
  // The top 53 bits as a fraction: exactly representable, never 1.0.
  return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

int RandomRange(Random& random, int low, int high) {
  const double span = static_cast<double>(high) - static_cast<double>(low) + 1.0;
  // Floor, not the cast alone, keeps negative ranges even: for -3..-1 a draw of 0.5 gives -1.5,
  // hence -2, where truncation would give -1.
  return static_cast<int>(std::floor(span * random.Next() + static_cast<double>(low)));
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  // Must come before the table lookup, which has no bounds check.
  if (month < 1 || month > 12) return 31;
  return kDays[month - 1];
}

std::string NumberText(int n) {
  if (n >= 0 && n < 1000) {  // the scores and counts the screens show: digits put in place
    char digits[3];
    // Filled from the right: 42 leaves `first` at 1, so two characters are returned.
    size_t first = 2;
    digits[2] = static_cast<char>('0' + n % 10);
    if (n >= 10) digits[--first] = static_cast<char>('0' + n / 10 % 10);
    if (n >= 100) digits[--first] = static_cast<char>('0' + n / 100);
    return std::string(digits + first, 3 - first);
  }
  return std::to_string(n);
}

std::string Trim(std::string_view s, std::string_view blanks) {
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(blanks);
  return std::string(s.substr(first, last - first + 1));
}

std::string RightJustify(std::string_view text, size_t width) {
  // Also keeps `width - text.size()` below from wrapping around.
  if (text.size() >= width) return std::string(text.substr(0, width));
  return std::string(width - text.size(), ' ') + std::string(text);
}

std::string LeftJustify(std::string_view text, size_t width) {
  if (text.size() >= width) return std::string(text.substr(0, width));
  return std::string(text) + std::string(width - text.size(), ' ');
}

std::string UpperAscii(std::string_view s) {
  std::string upper(s);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string ReplaceControlCharacters(std::string_view text, char replacement) {
  std::string clean(text);
  for (char& c : clean) {
    // Unsigned, since bytes from 128 up could otherwise be negative and count as below 32.
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) c = replacement;
  }
  return clean;
}

}  // namespace door
