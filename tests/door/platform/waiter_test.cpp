// The poll waiter: blocks until the deadline, a ready source or a hang-up signal, which
// it reads through its signalfd (the signal is blocked, so no handler runs).
#include "door/ports/waiter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "door/platform/system_clock.h"
#include "door/platform/waiter_poll.h"
#include "door/ports/clock.h"

namespace door {
namespace {

// A clock that stands still, for deadlines that have passed or lie far ahead.
class StoppedClock final : public Clock {
 public:
  explicit StoppedClock(int64_t ms) : ms_(ms) {}
  WallTime Now() const override { return {}; }
  int64_t UtcSeconds() const override { return 0; }
  int64_t MonotonicMs() const override { return ms_; }

 private:
  int64_t ms_;
};

bool Blocked(int signal) {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

class SocketPair {
 public:
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds_), 0); }
  ~SocketPair() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int door() const { return fds_[0]; }
  int peer() const { return fds_[1]; }

 private:
  int fds_[2] = {-1, -1};
};

TEST(PollWaiter, ReturnsNoEarlierThanTheDeadline) {
  SystemClock clock;
  PollWaiter waiter(clock);
  SocketPair idle;  // a link with nothing to read
  WaitSources sources;
  sources.linkFd = idle.door();
  const int64_t deadline = clock.MonotonicMs() + 40;
  EXPECT_EQ(waiter.Wait(sources, deadline, WaitKind::Key), 0);
  EXPECT_GE(clock.MonotonicMs(), deadline);
  EXPECT_FALSE(waiter.HangupSignalled());
}

TEST(PollWaiter, PassedDeadlineReturnsAtOnce) {
  StoppedClock clock(5000);
  PollWaiter waiter(clock);
  // With the deadline already behind the clock, a wait that blocked would never return
  // (the stopped clock never reaches anything).
  EXPECT_EQ(waiter.Wait(WaitSources{}, 4999, WaitKind::Pause), 0);
  EXPECT_EQ(waiter.Wait(WaitSources{}, 5000, WaitKind::Key), 0);
}

TEST(PollWaiter, HangupSignalsEndTheWaitAndAreRemembered) {
  for (const int signal : {SIGHUP, SIGTERM}) {
    StoppedClock clock(0);
    PollWaiter waiter(clock);
    EXPECT_TRUE(Blocked(signal));
    ASSERT_EQ(raise(signal), 0);  // blocked: pending until the signalfd reads it
    waiter.Wait(WaitSources{}, -1, WaitKind::Key);
    EXPECT_TRUE(waiter.HangupSignalled()) << strsignal(signal);
  }
}

TEST(PollWaiter, PutsTheSignalMaskBackAndSwallowsAPendingHangup) {
  ASSERT_FALSE(Blocked(SIGHUP));
  {
    StoppedClock clock(0);
    PollWaiter waiter(clock);
    ASSERT_EQ(raise(SIGHUP), 0);  // never waited for: must not end the process later
  }
  EXPECT_FALSE(Blocked(SIGHUP));
  EXPECT_FALSE(Blocked(SIGTERM));
}

TEST(PollWaiter, IgnoresSigpipe) {
  StoppedClock clock(0);
  PollWaiter waiter(clock);
  struct sigaction current {};
  sigaction(SIGPIPE, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_IGN);
}

TEST(PollWaiter, ReportsTheLinkEvents) {
  StoppedClock clock(0);
  PollWaiter waiter(clock);
  SocketPair link;
  WaitSources sources;
  sources.linkFd = link.door();

  ASSERT_EQ(write(link.peer(), "k", 1), 1);
  short revents = waiter.Wait(sources, -1, WaitKind::Key);
  EXPECT_TRUE(revents & POLLIN);
  EXPECT_FALSE(revents & POLLOUT) << "writability only while the link has output";

  sources.linkWantsWrite = true;
  revents = waiter.Wait(sources, -1, WaitKind::Key);
  EXPECT_TRUE(revents & POLLOUT);

  // Output on a second descriptor (standard output beside standard input).
  SocketPair output;
  char byte;
  ASSERT_EQ(read(link.door(), &byte, 1), 1);
  sources.linkOutputFd = output.door();
  revents = waiter.Wait(sources, -1, WaitKind::Key);
  EXPECT_EQ(revents & (POLLIN | POLLOUT), POLLOUT);
}

TEST(PollWaiter, ConsoleInputEndsTheWait) {
  StoppedClock clock(0);
  PollWaiter waiter(clock);
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  ASSERT_EQ(write(keys[1], "x", 1), 1);
  WaitSources sources;
  sources.consoleFd = keys[0];
  EXPECT_EQ(waiter.Wait(sources, -1, WaitKind::Pause), 0) << "no link, no link events";
  close(keys[0]);
  close(keys[1]);
}

// The sysop's terminal closed without a SIGHUP reaching the door (the door is not in
// its session): poll reports the hang-up on the console at once, every time. Counted as
// the terminal's hang-up, so the door ends instead of spinning in its waits.
TEST(PollWaiter, AConsoleThatHungUpCountsAsAHangup) {
  StoppedClock clock(0);
  PollWaiter waiter(clock);
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int console = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(console, 0);
  WaitSources sources;
  sources.consoleFd = console;
  EXPECT_EQ(waiter.Wait(sources, 0, WaitKind::Key), 0);
  EXPECT_FALSE(waiter.HangupSignalled()) << "a live console is no hang-up";
  close(master);
  waiter.Wait(sources, -1, WaitKind::Key);
  EXPECT_TRUE(waiter.HangupSignalled());
  close(console);
}

}  // namespace
}  // namespace door
