// The system's clocks: the real Clock and the one reading of the monotonic timer that
// the back ends without a Clock (the link's drain) use as well.
#include "door/platform/system_clock.h"

#include <time.h>
#include <unistd.h>

namespace door {
namespace {

// SplitMix64's finaliser: spreads every input bit over the whole word.
uint64_t Mix(uint64_t value) {
  value += 0x9E3779B97F4A7C15ULL;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
  return value ^ (value >> 31);
}

uint64_t Nanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000ULL + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

int64_t SystemMonotonicMs() {
  return static_cast<int64_t>(Nanoseconds(CLOCK_MONOTONIC) / 1'000'000);
}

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
  t.millisecond = static_cast<int>(now.tv_nsec / 1'000'000);
  return t;
}

int64_t SystemClock::UtcSeconds() const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec);
}

int64_t SystemClock::MonotonicMs() const {
  return SystemMonotonicMs();
}

uint64_t SeedFromTimeOfDay(int secondsSinceMidnight) {
  uint64_t seed = Mix(static_cast<uint64_t>(secondsSinceMidnight));
  seed = Mix(seed ^ static_cast<uint64_t>(getpid()));
  seed = Mix(seed ^ Nanoseconds(CLOCK_MONOTONIC));
  seed = Mix(seed ^ Nanoseconds(CLOCK_REALTIME));
  return seed;
}

}  // namespace door
