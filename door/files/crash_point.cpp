// Crash points: the process ends itself with SIGKILL at the step the environment names.
#include "door/files/crash_point.h"

#ifdef TAVI_CRASH_POINTS
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#endif

namespace door {

std::string_view CrashStepName(CrashStep step) {
  switch (step) {
    case CrashStep::TempCreated:
      return "temp-created";
    case CrashStep::HalfWritten:
      return "half-written";
    case CrashStep::Written:
      return "written";
    case CrashStep::Synced:
      return "synced";
    case CrashStep::Renamed:
      return "renamed";
    case CrashStep::DirSynced:
      return "dir-synced";
    case CrashStep::AppendOpened:
      return "append-opened";
    case CrashStep::AppendWritten:
      return "append-written";
    case CrashStep::Removed:
      return "removed";
  }
  return "?";
}

#ifdef TAVI_CRASH_POINTS
namespace {

std::string_view BaseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The occurrences of the chosen step seen so far in this process. This one counter is
// the whole state of the crash points, which exist only in test builds; a process
// image is what a crash test kills, so the count belongs to the process.
std::atomic<long>& Occurrences() {
  static std::atomic<long> count{0};
  return count;
}

}  // namespace

void CrashPoint(CrashStep step, std::string_view path) {
  const char* chosen = std::getenv("TAVI_CRASH_AT");
  if (chosen == nullptr) return;
  const std::string_view spec(chosen);
  const auto firstColon = spec.find(':');
  if (spec.substr(0, firstColon) != CrashStepName(step)) return;
  long nth = 1;
  std::string_view name;
  if (firstColon != std::string_view::npos) {
    const std::string rest(spec.substr(firstColon + 1));
    const auto secondColon = rest.find(':');
    nth = std::atol(rest.substr(0, secondColon).c_str());
    if (secondColon != std::string::npos) name = spec.substr(firstColon + 1 + secondColon + 1);
  }
  if (!name.empty() && BaseName(path) != name) return;
  if (Occurrences().fetch_add(1) + 1 != nth) return;
  if (const char* report = std::getenv("TAVI_CRASH_REPORT")) {
    const std::string line = std::string(CrashStepName(step)) + " " + std::string(path) + "\n";
    const int fd = open(report, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (write(fd, line.data(), line.size()) < 0) {
      }
      close(fd);
    }
  }
  kill(getpid(), SIGKILL);
  for (;;) pause();  // SIGKILL cannot be caught: nothing after it runs
}
#endif

}  // namespace door
