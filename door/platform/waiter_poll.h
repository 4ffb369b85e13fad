// The one blocking wait of the door: poll() on the console, the link and a signalfd.
#pragma once

#include "door/ports/clock.h"
#include "door/ports/waiter.h"

namespace door {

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
  void ReadSignals();
  void RestoreSignalMask();

  const Clock& clock_;
  int signalFd_ = -1;
  bool hangup_ = false;
  bool hupWasBlocked_ = false;  // the signal mask found at construction, put back after
  bool termWasBlocked_ = false;
};

}  // namespace door
