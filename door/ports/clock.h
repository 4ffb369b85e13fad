// Time for the whole door: the local wall time, the time in UTC and a monotonic timer,
// behind one interface so that tests run in virtual time.
#pragma once

#include <cstdint>

#include "door/core/wall_time.h"

namespace door {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local wall time, read from the system clock (so tools that fake the system time work).
  virtual WallTime Now() const = 0;
  // Whole seconds since 1970-01-01 00:00:00 UTC, from the same wall clock as Now(): what
  // an absolute time in UTC (a drop file's logoff time) is compared with.
  virtual int64_t UtcSeconds() const = 0;
  // Milliseconds of a monotonic timer; only differences mean anything. Deadlines use it.
  virtual int64_t MonotonicMs() const = 0;
};

}  // namespace door
