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
  return static_cast<int>(std::floor(span * random.Next() + static_cast<double>(low)));
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  if (month < 1 || month > 12) return 31;
  return kDays[month - 1];
}

std::string NumberText(int n) {
  return std::to_string(n);
}

namespace {

bool IsLeadingBlank(char c, LeadingBlanks blanks) {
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

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The run of digits at `position`, which moves past it.
std::string_view DigitsAt(std::string_view text, size_t& position) {
  const size_t first = position;
  while (position < text.size() && IsDigit(text[position])) ++position;
  return text.substr(first, position - first);
}

}  // namespace

uint64_t ScannedNumber::WholeValue(uint64_t cap) const {
  uint64_t value = 0;  // unsigned, so without a cap the wrap-around is well defined
  for (char digit : whole) {
    value = std::min(value * 10U + static_cast<uint64_t>(digit - '0'), cap);
  }
  return value;
}

ScannedNumber ScanNumber(std::string_view text, const NumberRules& rules) {
  ScannedNumber number;
  size_t position = 0;
  while (position < text.size() && IsLeadingBlank(text[position], rules.blanks)) ++position;
  if (position < text.size() &&
      (text[position] == '-' || (rules.plusSign && text[position] == '+'))) {
    number.negative = text[position] == '-';
    ++position;
  }
  number.whole = DigitsAt(text, position);
  if (rules.fraction && position < text.size() && text[position] == '.') {
    ++position;
    number.fraction = DigitsAt(text, position);
  }
  return number;
}

int16_t TextNumber(std::string_view s) {
  const ScannedNumber number = ScanNumber(s, kTextNumberRules);
  // The low 16 bits of the value modulo 2^64 are those of 16-bit arithmetic.
  auto value = static_cast<uint16_t>(number.WholeValue());
  if (number.negative) value = static_cast<uint16_t>(0U - value);
  return static_cast<int16_t>(value);
}

std::string Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(' ');
  return std::string(s.substr(first, last - first + 1));
}

std::string RightJustify(std::string_view text, size_t width) {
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
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) c = replacement;
  }
  return clean;
}

}  // namespace door
