#include "door/core/wall_time.h"

#include <cstdio>

#include "door/core/util.h"

namespace door {
namespace {

// Reads exactly `digits` decimal digits at `at` and moves past them.
std::optional<int> Digits(std::string_view text, size_t& at, size_t digits) {
  // Needs at <= text.size(), or the unsigned subtraction would wrap and let the loop read past the
  // end.
  if (text.size() - at < digits) return std::nullopt;
  int value = 0;
  for (size_t i = 0; i < digits; ++i, ++at) {
    const char c = text[at];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Moves past one of `expected`'s characters at `at`; false when another is there.
bool TakeOneOf(std::string_view text, size_t& at, std::string_view expected) {
  if (at >= text.size() || expected.find(text[at]) == std::string_view::npos) return false;
  ++at;
  return true;
}

// `digits` digits at `at` into `value`, then, unless it is empty, the separator `after`.
bool Field(std::string_view text, size_t& at, size_t digits, int& value,
           std::string_view after = {}) {
  const auto read = Digits(text, at, digits);
  if (!read) return false;
  value = *read;
  return after.empty() || TakeOneOf(text, at, after);
}

// The fields of an Internet date and time as written, before they are checked.
struct WrittenTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "YYYY-MM-DD" and the separator after it ("T", "t" or a blank).
bool ReadDate(std::string_view text, size_t& at, WrittenTime& t) {
  return Field(text, at, 4, t.year, "-") && Field(text, at, 2, t.month, "-") &&
         Field(text, at, 2, t.day, "Tt ");
}

// "HH:MM:SS" and a fraction of a second, which is dropped.
bool ReadClock(std::string_view text, size_t& at, WrittenTime& t) {
  if (!Field(text, at, 2, t.hour, ":") || !Field(text, at, 2, t.minute, ":") ||
      !Field(text, at, 2, t.second)) {
    return false;
  }
  if (!TakeOneOf(text, at, ".")) return true;
  const size_t first = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  return at > first;
}

// "Z" (or "z"), 0; or "+HH:MM" / "-HH:MM", the minutes the time is ahead of UTC.
std::optional<int> ReadOffsetMinutes(std::string_view text, size_t& at) {
  if (TakeOneOf(text, at, "Zz")) return 0;
  if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
  const int sign = text[at++] == '-' ? -1 : 1;
  int hours = 0;
  int minutes = 0;
  if (!Field(text, at, 2, hours, ":") || !Field(text, at, 2, minutes) || hours > 23 ||
      minutes > 59) {
    return std::nullopt;
  }
  return sign * (hours * 60 + minutes);
}

// Whether the date and time exist (a second of 60, a leap second, does).
bool Exists(const WrittenTime& t) {
  return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= DaysInMonth(t.year, t.month) &&
         t.hour <= 23 && t.minute <= 59 && t.second <= 60;
}

std::string_view WithoutBlanksAround(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  year -= month <= 2 ? 1 : 0;
  // Division truncates towards zero, so negative years are shifted first: year -1 gives era -1 and
  // yearOfEra 399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // March counts as month 0, February as 11. The 153 days of five months give the starts: April 1
  // is (153 + 2) / 5 = 31.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days. For 1970-01-01, 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

CivilDate CivilFromDays(int64_t days) {
  days += 719468;  // counted from 0000-03-01, so that a leap day ends its year
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;  // 0 is March
  CivilDate date;
  date.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  date.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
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
  text = WithoutBlanksAround(text);
  size_t at = 0;
  WrittenTime t;
  if (!ReadDate(text, at, t) || !ReadClock(text, at, t)) return std::nullopt;
  const std::optional<int> offsetMinutes = ReadOffsetMinutes(text, at);
  if (!offsetMinutes || at != text.size() || !Exists(t)) return std::nullopt;
  const int64_t seconds = DaysFromCivil(t.year, t.month, t.day) * 86'400 +
                          (t.hour * 60LL + t.minute) * 60 + (t.second == 60 ? 59 : t.second);
  return seconds - *offsetMinutes * 60LL;
}

std::string UtcTimeText(int64_t unixSeconds) {
  const int64_t days = (unixSeconds >= 0 ? unixSeconds : unixSeconds - 86'399) / 86'400;
  const int64_t second = unixSeconds - days * 86'400;
  const CivilDate date = CivilFromDays(days);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ",
                static_cast<int>((date.year % 10000 + 10000) % 10000), date.month, date.day,
                static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                static_cast<int>(second % 60));
  return text;
}

}  // namespace door
