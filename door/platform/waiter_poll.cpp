// The real waiter: one poll() on the local keyboard, the caller's link and a signalfd
// that carries SIGHUP and SIGTERM (blocked for the process, so no handler is needed).
#include "door/platform/waiter_poll.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>

namespace door {
namespace {

sigset_t HangupSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  return set;
}

// Milliseconds to the deadline for poll(): -1 without one, 0 when it has passed.
int TimeoutMs(const Clock& clock, int64_t deadlineMs) {
  if (deadlineMs < 0) return -1;
  const int64_t left = deadlineMs - clock.MonotonicMs();
  return static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
}

}  // namespace

PollWaiter::PollWaiter(const Clock& clock) : clock_(clock) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);

  const sigset_t hangups = HangupSignals();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &hangups, &previous);
  hupWasBlocked_ = sigismember(&previous, SIGHUP) == 1;
  termWasBlocked_ = sigismember(&previous, SIGTERM) == 1;
  signalFd_ = signalfd(-1, &hangups, SFD_NONBLOCK | SFD_CLOEXEC);
  if (signalFd_ < 0) {
    // Without a signalfd the signals keep their default action (they end the door)
    // rather than being blocked and never seen.
    RestoreSignalMask();
  }
}

PollWaiter::~PollWaiter() {
  if (signalFd_ < 0) return;
  ReadSignals();  // a hang-up still pending must not end the process once unblocked
  close(signalFd_);
  RestoreSignalMask();
}

void PollWaiter::RestoreSignalMask() {
  sigset_t unblock;
  sigemptyset(&unblock);
  if (!hupWasBlocked_) sigaddset(&unblock, SIGHUP);
  if (!termWasBlocked_) sigaddset(&unblock, SIGTERM);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
}

void PollWaiter::ReadSignals() {
  signalfd_siginfo info{};
  while (read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo == SIGHUP || info.ssi_signo == SIGTERM) hangup_ = true;
  }
}

short PollWaiter::Wait(const WaitSources& sources, int64_t deadlineMs, WaitKind kind) {
  (void)kind;  // both kinds watch the same sources: a Pause still sees keys and hang-ups
  enum Slot { Console, Link, LinkOutput, Signals, SlotCount };
  std::array<pollfd, SlotCount> fds{};
  for (pollfd& entry : fds) entry.fd = -1;  // poll() skips negative descriptors
  fds[Console] = {sources.consoleFd, POLLIN, 0};
  // POLLRDHUP: a socket whose caller has closed it reports that with the last bytes, so the
  // link learns of the hang-up from this poll alone (hang-ups and errors always report).
  fds[Link] = {
      sources.linkFd,
      static_cast<short>(POLLIN | POLLRDHUP |
                         (sources.linkWantsWrite && sources.linkOutputFd < 0 ? POLLOUT : 0)),
      0};
  if (sources.linkWantsWrite && sources.linkOutputFd >= 0) {
    fds[LinkOutput] = {sources.linkOutputFd, POLLOUT, 0};
  }
  fds[Signals] = {signalFd_, POLLIN, 0};

  const int ready = poll(fds.data(), fds.size(), TimeoutMs(clock_, deadlineMs));
  if (ready <= 0) return 0;  // time-out, or EINTR: the caller re-checks
  if (fds[Signals].revents & POLLIN) ReadSignals();
  // The local terminal is gone but no SIGHUP came (the door is not in its session): poll
  // would report it at once on every wait from now on. It is that terminal's hang-up.
  if (sources.consoleFd >= 0 && (fds[Console].revents & (POLLHUP | POLLERR | POLLNVAL))) {
    hangup_ = true;
  }
  const short outputBits = POLLOUT | POLLHUP | POLLERR | POLLNVAL;
  short revents = sources.linkFd >= 0 ? fds[Link].revents : 0;
  if (fds[LinkOutput].fd >= 0) revents |= static_cast<short>(fds[LinkOutput].revents & outputBits);
  return revents;
}

}  // namespace door
