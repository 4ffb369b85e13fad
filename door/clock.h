// Time for the whole door: the wall date and time, seconds since midnight and a
// monotonic timer, behind one interface so that tests run in virtual time.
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

class Clock {
 public:
  virtual ~Clock() = default;
  // Local wall time, read from the system clock (so tools that fake the system time work).
  virtual WallTime Now() const = 0;
  // Milliseconds of a monotonic timer; only differences mean anything. Deadlines use it.
  virtual int64_t MonotonicMs() const = 0;
};

// The real clock.
class SystemClock final : public Clock {
 public:
  WallTime Now() const override;
  int64_t MonotonicMs() const override;
};

// The system's monotonic timer in milliseconds, as SystemClock::MonotonicMs gives it;
// for the back ends that keep time without a Clock (link drain, lock waits).
int64_t SystemMonotonicMs();
// A seed from the time of day mixed with the process id and monotonic and wall clock
// readings, so two nodes started in the same second get different deals.
uint64_t SeedFromTimeOfDay(int secondsSinceMidnight);

std::string DateText(const WallTime& t);  // "MM-DD-YYYY"
std::string TimeText(const WallTime& t);  // "HH:MM:SS", 24-hour clock
// Whole seconds since midnight (0..86399).
int SecondsSinceMidnight(const WallTime& t);
// Milliseconds since midnight (0..86399999).
int64_t MillisecondsSinceMidnight(const WallTime& t);

}  // namespace door
