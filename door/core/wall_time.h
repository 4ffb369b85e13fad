// The wall date and time as the door reads it, and its texts: the date and time of
// the status rows and the log, seconds and milliseconds since midnight.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace door {

struct WallTime {
  int year = 2000;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;     // 0..23
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

std::string DateText(const WallTime& t);  // "MM-DD-YYYY"
std::string TimeText(const WallTime& t);  // "HH:MM:SS", 24-hour clock
// Whole seconds since midnight (0..86399).
int SecondsSinceMidnight(const WallTime& t);
// Milliseconds since midnight (0..86399999).
int64_t MillisecondsSinceMidnight(const WallTime& t);
// Days since 1970-01-01 of a date of the proleptic Gregorian calendar (negative before).
int64_t DaysFromCivil(int64_t year, int month, int day);
// A date of the proleptic Gregorian calendar.
struct CivilDate {
  int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};
// The date `days` days after 1970-01-01 (before it when negative): the inverse of
// DaysFromCivil.
CivilDate CivilFromDays(int64_t days);

// Seconds since 1970-01-01 00:00:00 UTC of an Internet date and time (RFC 3339), e.g.
// "2026-08-29T20:00:00Z": date, "T" (or "t" or a blank), time, an optional fraction of
// a second (dropped), then "Z" or an offset such as "+02:00"; blanks around it are
// ignored. A second of 60 (a leap second) counts as 59. Nothing for any other text or a
// date or time that does not exist.
std::optional<int64_t> UtcSecondsFromText(std::string_view text);
// The Internet date and time (RFC 3339) in UTC of seconds since 1970-01-01 00:00:00 UTC,
// "2026-08-29T20:00:00Z"; years outside 0-9999 are cut to their last four digits.
std::string UtcTimeText(int64_t unixSeconds);

}  // namespace door
