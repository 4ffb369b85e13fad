// The system clock: the local wall time, the monotonic timer and the seed of a run.
#include "door/platform/system_clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include "door/ports/clock.h"

namespace door {
namespace {

TEST(SeedTest, SeedsDifferWithinASecond) {
  // Two nodes started in the same second must not deal the same hands.
  EXPECT_NE(SeedFromTimeOfDay(50000), SeedFromTimeOfDay(50000));
}

TEST(ClockTest, SystemClockReadsTheLocalTime) {
  SystemClock clock;
  const time_t before = time(nullptr);
  const WallTime now = clock.Now();
  const time_t after = time(nullptr);
  tm local{};
  localtime_r(&before, &local);
  tm localAfter{};
  localtime_r(&after, &localAfter);
  const int seconds = SecondsSinceMidnight(now);
  const int expectedBefore = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  const int expectedAfter = localAfter.tm_hour * 3600 + localAfter.tm_min * 60 + localAfter.tm_sec;
  // Across midnight the two readings straddle; either one matches then.
  EXPECT_TRUE(seconds == expectedBefore || seconds == expectedAfter ||
              (seconds >= expectedBefore && seconds <= expectedAfter));
  EXPECT_TRUE(now.day == local.tm_mday || now.day == localAfter.tm_mday);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LT(now.millisecond, 1000);
  const int64_t start = clock.MonotonicMs();
  timespec tenMs{0, 10'000'000};
  nanosleep(&tenMs, nullptr);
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
