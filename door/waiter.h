// What a wait blocks on. The real waiter polls the console, the link and a signalfd;
// tests replace it with a scripted one that advances a virtual clock.
#pragma once

#include <cstdint>

#include "door/clock.h"

namespace door {

enum class WaitKind {
  Key,    // GetKey or InputLine waiting for a key
  Pause,  // Pause or a short wait: only time passes
};

struct WaitSources {
  int consoleFd = -1;
  int linkFd = -1;
  bool linkWantsWrite = false;
};

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Blocks until a source may be ready, a signal arrived, or the monotonic deadline
  // (Clock::MonotonicMs; -1 = none) has passed. Returns the poll revents of the link
  // descriptor (0 when none). Spurious returns are allowed; callers re-check.
  virtual short Wait(const WaitSources& sources, int64_t deadlineMs, WaitKind kind) = 0;
  // True once SIGHUP or SIGTERM has arrived; the door counts it as carrier loss.
  virtual bool HangupSignalled() const = 0;
};

// poll() on the sources plus a signalfd for SIGHUP, SIGTERM (blocked for the whole
// process when constructed; SIGPIPE is ignored). No busy loop.
class PollWaiter final : public Waiter {
 public:
  // Deadlines are read against `clock`'s monotonic timer.
  explicit PollWaiter(const Clock& clock);
  ~PollWaiter() override;
  PollWaiter(const PollWaiter&) = delete;
  PollWaiter& operator=(const PollWaiter&) = delete;
  short Wait(const WaitSources& sources, int64_t deadlineMs, WaitKind kind) override;
  bool HangupSignalled() const override { return hangup_; }

 private:
  const Clock& clock_;
  int signalFd_ = -1;
  bool hangup_ = false;
};

}  // namespace door
