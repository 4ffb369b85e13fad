// kill_on_create: kills a process the moment a rewrite of one of its files begins, for the
// crash loops. Watches DIRECTORY with inotify; when a file whose name starts with PREFIX
// is created there, it waits DELAY microseconds and sends SIGKILL to PID. After
// TIMEOUT milliseconds without such a file it kills PID anyway.
//
//   kill_on_create DIRECTORY PREFIX PID DELAY TIMEOUT
//
// Standard output: "ready" once the watch is in place (start the rewrite only then),
// then "seen" or "timeout". Exit status 0, or 2 for bad arguments or a failed watch.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// True when a file named with `prefix` was created before the deadline.
bool WaitForCreation(int fd, const std::string& prefix, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    for (ssize_t offset = 0; offset < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      if (event->len > 0 && std::strncmp(event->name, prefix.c_str(), prefix.size()) == 0) {
        return true;
      }
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: kill_on_create DIRECTORY PREFIX PID DELAY TIMEOUT\n");
    return 2;
  }
  const std::string prefix = argv[2];
  const pid_t pid = static_cast<pid_t>(std::atol(argv[3]));
  const long delayUs = std::atol(argv[4]);
  const int timeoutMs = std::atoi(argv[5]);
  const int fd = inotify_init1(IN_CLOEXEC);
  if (pid <= 0 || fd < 0 || inotify_add_watch(fd, argv[1], IN_CREATE) < 0) return 2;
  std::printf("ready\n");
  std::fflush(stdout);
  const bool seen = WaitForCreation(fd, prefix, timeoutMs);
  if (seen && delayUs > 0) {
    const timespec delay{delayUs / 1000000, (delayUs % 1000000) * 1000};
    nanosleep(&delay, nullptr);
  }
  kill(pid, SIGKILL);
  std::printf(seen ? "seen\n" : "timeout\n");
  return 0;
}
