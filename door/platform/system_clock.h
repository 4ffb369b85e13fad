// The system's clocks: the real Clock, the one reading of the monotonic timer that the
// back ends without a Clock share, and the seed of a run.
#pragma once

#include <cstdint>

#include "door/ports/clock.h"

namespace door {

// The real clock.
class SystemClock final : public Clock {
 public:
  WallTime Now() const override;
  int64_t UtcSeconds() const override;
  int64_t MonotonicMs() const override;
};

// The system's monotonic timer in milliseconds, as SystemClock::MonotonicMs gives it;
// for the back ends that keep time without a Clock (the link's drain).
int64_t SystemMonotonicMs();
// A seed from the time of day mixed with the process id and monotonic and wall clock
// readings, so two nodes started in the same second get different deals.
uint64_t SeedFromTimeOfDay(int secondsSinceMidnight);

}  // namespace door
