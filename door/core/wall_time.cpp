#include "door/core/wall_time.h"

#include <cstdio>

#include "door/core/util.h"

namespace door {
namespace {

// Reads exactly `digits` decimal digits at `at` and moves past them.
std::optional<int> Digits(std::string_view text, size_t& at, size_t digits) {
  if (text.size() - at < digits) return std::nullopt;
  int value = 0;
  for (size_t i = 0; i < digits; ++i, ++at) {
    const char c = text[at];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool Take(std::string_view text, size_t& at, char expected) {
  if (at >= text.size() || text[at] != expected) return false;
  ++at;
  return true;
}

}  // namespace

int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

std::string DateText(const WallTime& t) {
  const int month = t.month % 100;
  const int day = t.day % 100;
  const int year = t.year % 10000;
  if (month < 0 || day < 0 || year < 0) {  // no date of the clock's, but a text all the same
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", month, day, year);
    return text;
  }
  // Every real date: its digits put in place (the play screen shows it at every redraw).
  std::string text = "00-00-0000";
  text[0] = static_cast<char>('0' + month / 10);
  text[1] = static_cast<char>('0' + month % 10);
  text[3] = static_cast<char>('0' + day / 10);
  text[4] = static_cast<char>('0' + day % 10);
  text[6] = static_cast<char>('0' + year / 1000);
  text[7] = static_cast<char>('0' + year / 100 % 10);
  text[8] = static_cast<char>('0' + year / 10 % 10);
  text[9] = static_cast<char>('0' + year % 10);
  return text;
}

std::string TimeText(const WallTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return text;
}

int SecondsSinceMidnight(const WallTime& t) {
  return t.hour * 3600 + t.minute * 60 + t.second;
}

int64_t MillisecondsSinceMidnight(const WallTime& t) {
  return static_cast<int64_t>(SecondsSinceMidnight(t)) * 1000 + t.millisecond;
}

std::optional<int64_t> UtcSecondsFromText(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  size_t at = 0;
  const auto year = Digits(text, at, 4);
  if (!year || !Take(text, at, '-')) return std::nullopt;
  const auto month = Digits(text, at, 2);
  if (!month || !Take(text, at, '-')) return std::nullopt;
  const auto day = Digits(text, at, 2);
  if (!day || !(Take(text, at, 'T') || Take(text, at, 't') || Take(text, at, ' '))) {
    return std::nullopt;
  }
  const auto hour = Digits(text, at, 2);
  if (!hour || !Take(text, at, ':')) return std::nullopt;
  const auto minute = Digits(text, at, 2);
  if (!minute || !Take(text, at, ':')) return std::nullopt;
  const auto second = Digits(text, at, 2);
  if (!second) return std::nullopt;
  if (Take(text, at, '.')) {
    const size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == first) return std::nullopt;
  }
  int offsetMinutes = 0;
  if (Take(text, at, 'Z') || Take(text, at, 'z')) {
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const int sign = text[at++] == '-' ? -1 : 1;
    const auto offsetHours = Digits(text, at, 2);
    if (!offsetHours || !Take(text, at, ':')) return std::nullopt;
    const auto offsetMinutesPart = Digits(text, at, 2);
    if (!offsetMinutesPart || *offsetHours > 23 || *offsetMinutesPart > 59) return std::nullopt;
    offsetMinutes = sign * (*offsetHours * 60 + *offsetMinutesPart);
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > DaysInMonth(*year, *month) || *hour > 23 ||
      *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  const int64_t seconds = DaysFromCivil(*year, *month, *day) * 86'400 +
                          (*hour * 60LL + *minute) * 60 + (*second == 60 ? 59 : *second);
  return seconds - offsetMinutes * 60LL;
}

}  // namespace door
