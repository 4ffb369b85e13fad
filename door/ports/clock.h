// Time for the whole door: the local wall time and a monotonic timer, behind one
// interface so that tests run in virtual time.
#pragma once

#include <cstdint>

#include "door/core/wall_time.h"

namespace door {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local wall time, read from the system clock (so tools that fake the system time work).
  virtual WallTime Now() const = 0;
  // Milliseconds of a monotonic timer; only differences mean anything. Deadlines use it.
  virtual int64_t MonotonicMs() const = 0;
};

}  // namespace door
