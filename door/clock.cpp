/*
 * Reads the system's wall and monotonic clocks into the door's own time values, and formats or
 * totals a wall reading. The free functions use only the WallTime they are given, so they work the
 * same on a reading from any Clock.
 */
#include "door/clock.h"

#include <time.h>

#include <cstdio>

namespace door {

WallTime SystemClock::Now() const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  WallTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  // A leap second (tm_sec 60) counts as the last second of the minute.
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  // Cut, not rounded, so it stays in 0..999 and never has to carry into the second.
  t.millisecond = static_cast<int>(now.tv_nsec / 1'000'000);
  return t;
}

int64_t SystemClock::MonotonicMs() const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

std::string DateText(const WallTime& t) {
  char text[16];
  // The remainders hold each field to its width: a year of 12024 prints as 2024.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.month % 100, t.day % 100, t.year % 10000);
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

}  // namespace door
