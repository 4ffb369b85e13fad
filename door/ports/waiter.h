// What a wait blocks on. The real waiter polls the console, the link and a signalfd;
// tests replace it with a scripted one that advances a virtual clock.
#pragma once

#include <cstdint>

#include "door/ports/clock.h"

namespace door {

enum class WaitKind {
  Key,    // GetKey or InputLine waiting for a key
  Pause,  // Pause or a short wait: only time passes
};

struct WaitSources {
  int consoleFd = -1;
  int linkFd = -1;
  bool linkWantsWrite = false;
  // The link's output descriptor when it differs from linkFd (CallerLink::PollOutputFd);
  // polled for writability while linkWantsWrite. -1: output goes to linkFd.
  int linkOutputFd = -1;
};

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Blocks until a source may be ready, a signal arrived, or the monotonic deadline
  // (Clock::MonotonicMs; -1 = none) has passed. Returns the poll revents of the link
  // descriptor (0 when none; the write-side bits of linkOutputFd are added in). Spurious
  // returns are allowed; callers re-check.
  virtual short Wait(const WaitSources& sources, int64_t deadlineMs, WaitKind kind) = 0;
  // True once SIGHUP or SIGTERM has arrived, or the local console has hung up; the door
  // counts it as carrier loss.
  virtual bool HangupSignalled() const = 0;
};

}  // namespace door
