#include "door/core/wall_time.h"

#include <cstdio>

namespace door {

std::string DateText(const WallTime& t) {
  char text[16];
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
