// The wall date and time as the door reads it, and its texts: the date and time of
// the status rows and the log, seconds and milliseconds since midnight.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace door
