// The system clock: the local wall time, the monotonic timer and the seed of a run.
#include "door/platform/system_clock.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "door/ports/clock.h"

namespace door {
namespace {

TEST(SeedTest, SeedsDifferWithinASecond) {
  // Two nodes started in the same second must not deal the same hands.
  EXPECT_NE(SeedFromTimeOfDay(50000), SeedFromTimeOfDay(50000));
}

std::string Shown(const WallTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.millisecond);
  return text;
}

// The local time of a CLOCK_REALTIME reading, as the door shows it.
WallTime LocalTimeOf(const timespec& at) {
  tm local{};
  localtime_r(&at.tv_sec, &local);
  return WallTime{local.tm_year + 1900,
                  local.tm_mon + 1,
                  local.tm_mday,
                  local.tm_hour,
                  local.tm_min,
                  std::min(local.tm_sec, 59),
                  static_cast<int>(at.tv_nsec / 1'000'000)};
}

bool NotAfter(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
}

bool SameSecond(const WallTime& a, const WallTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

// The reading is bracketed by two readings of the clock it reads (CLOCK_REALTIME), so
// it must be the local time of one of the seconds between them, to the millisecond.
TEST(ClockTest, SystemClockReadsTheLocalTime) {
  SystemClock clock;
  timespec before{};
  timespec after{};
  WallTime now;
  // A clock set back between the brackets (an NTP step) makes them meaningless: read again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    clock_gettime(CLOCK_REALTIME, &before);
    now = clock.Now();
    clock_gettime(CLOCK_REALTIME, &after);
    if (NotAfter(before, after)) break;
  }
  ASSERT_TRUE(NotAfter(before, after)) << "the system clock kept going back";
  bool matched = false;
  for (timespec second{before.tv_sec, 0}; second.tv_sec <= after.tv_sec && !matched;
       ++second.tv_sec) {
    const WallTime local = LocalTimeOf(second);
    const int firstMs =
        second.tv_sec == before.tv_sec ? static_cast<int>(before.tv_nsec / 1'000'000) : 0;
    const int lastMs =
        second.tv_sec == after.tv_sec ? static_cast<int>(after.tv_nsec / 1'000'000) : 999;
    matched = SameSecond(now, local) && now.millisecond >= firstMs && now.millisecond <= lastMs;
  }
  EXPECT_TRUE(matched) << Shown(now) << " is not the local time between "
                       << Shown(LocalTimeOf(before)) << " and " << Shown(LocalTimeOf(after));

  const int64_t start = clock.MonotonicMs();
  timespec tenMs{0, 10'000'000};
  while (nanosleep(&tenMs, &tenMs) != 0 && errno == EINTR) {
  }
  EXPECT_GE(clock.MonotonicMs() - start, 10);
}

// UTC is the system's real-time clock in whole seconds, whatever the local zone.
TEST(ClockTest, SystemClockReadsUtc) {
  SystemClock clock;
  timespec before{};
  clock_gettime(CLOCK_REALTIME, &before);
  const int64_t utc = clock.UtcSeconds();
  timespec after{};
  clock_gettime(CLOCK_REALTIME, &after);
  EXPECT_GE(utc, before.tv_sec);
  EXPECT_LE(utc, after.tv_sec);
}

TEST(ClockTest, TheBackEndsReadTheSameMonotonicTimer) {
  SystemClock clock;
  const int64_t before = clock.MonotonicMs();
  const int64_t shared = SystemMonotonicMs();
  EXPECT_GE(shared, before);
  EXPECT_GE(clock.MonotonicMs(), shared);
}

}  // namespace
}  // namespace door
