// How much the door costs while it waits, and how it writes a screen.
//
// 1. Idle: a real key wait (GetKey with the poll waiter and the 3-second status tick) on
//    a socketpair link whose caller types nothing for the measured time; the process's
//    CPU time (getrusage: user + system) is printed as a percentage of one core.
// 2. Burst: a full screen of 1840 characters (23 rows of 80) printed in coloured pieces
//    and sent by one flush; prints the bytes and write() calls it took.
//
// Usage: idle_bench [seconds]   (default 10)
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "door/clock.h"
#include "door/console.h"
#include "door/context.h"
#include "door/events.h"
#include "door/input.h"
#include "door/link.h"
#include "door/output.h"
#include "door/status.h"
#include "door/waiter.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Everything the caller's side receives is read and thrown away until the socket closes.
void DiscardAll(int fd) {
  char buffer[4096];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    std::perror("socketpair");
    return 1;
  }
  const int caller = fds[1];

  door::SystemClock clock;
  auto console = door::MakeHeadlessConsole();
  door::PollWaiter waiter(clock);
  door::DoorContext ctx(clock, *console, waiter);
  ctx.SetLink(door::OpenInheritedLink(fds[0], /*telnet=*/false));
  ctx.ComPort = 1;
  door::InstallEventTraps(ctx);

  // The caller presses Enter once the measured time is up; until then the door waits.
  std::thread reader(DiscardAll, caller);
  std::thread typist([caller, seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const char enter = '\r';
    if (write(caller, &enter, 1) != 1) std::perror("write");
  });

  const double cpuBefore = CpuSeconds();
  const auto wallBefore = std::chrono::steady_clock::now();
  const std::string key = door::GetKey(ctx);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  const double cpu = CpuSeconds() - cpuBefore;
  typist.join();
  std::printf("idle key wait: %.2f s waited, %.4f s CPU, %.4f %% of one core (%s 0.1 %%; key %s)\n",
              wall, cpu, 100.0 * cpu / wall, cpu / wall < 0.001 ? "under" : "NOT under",
              key == "\r" ? "Enter" : "unexpected");

  // A full screen in pieces: each row as four 20-character pieces in changing colours.
  door::CallerLink& link = ctx.Link();
  door::FlushScreen(ctx);
  const uint64_t bytesBefore = link.BytesWritten();
  const uint64_t callsBefore = link.WriteCalls();
  int characters = 0;
  for (int row = 1; row <= 23; ++row) {
    std::string text;
    for (int piece = 0; piece < 4; ++piece) {
      text += "||";
      text += door::kColourCodes[(row + piece) % 16];  // foreground 0..15
      text += door::kColourCodes[piece % 8];           // background 0..7
      text += std::string(20, static_cast<char>('A' + (row + piece) % 26));
      characters += 20;
    }
    door::PrintAt(ctx, text, 7, 0, row, 1);
  }
  door::FlushScreen(ctx);
  std::printf("full-screen burst: %d characters in %d pieces, %llu bytes in %llu write() calls\n",
              characters, 23 * 4,
              static_cast<unsigned long long>(link.BytesWritten() - bytesBefore),
              static_cast<unsigned long long>(link.WriteCalls() - callsBefore));

  link.ComClose();
  reader.join();
  close(caller);
  return 0;
}
