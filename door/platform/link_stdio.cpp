// Standard input/output as the caller's link (the BBS runs the door on a pseudo-terminal
// or pipes). A terminal is made raw, so Ctrl-C is a key and not a signal; the terminal
// settings and the descriptors' file status flags are put back on close.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "door/platform/link_fd.h"
#include "door/platform/links.h"

namespace door {
namespace {

struct SavedDescriptor {
  int fd = -1;
  int statusFlags = -1;
  bool terminal = false;
  termios settings{};
};

// True when both descriptors are the same terminal (one set of settings to change).
bool SameTerminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && S_ISCHR(first.st_mode) &&
         first.st_rdev == second.st_rdev;
}

}  // namespace

std::unique_ptr<CallerLink> OpenStdioLink() {
  std::vector<SavedDescriptor> saved;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    SavedDescriptor entry;
    entry.fd = fd;
    entry.statusFlags = fcntl(fd, F_GETFL);
    if (entry.statusFlags >= 0) fcntl(fd, F_SETFL, entry.statusFlags | O_NONBLOCK);
    const bool settingsDone = fd == STDOUT_FILENO && !saved.empty() && saved[0].terminal &&
                              SameTerminal(STDIN_FILENO, STDOUT_FILENO);
    if (!settingsDone && isatty(fd)) {
      entry.terminal = detail::SetCallerLineRaw(fd, /*hardwareFlowControl=*/false, entry.settings);
    }
    saved.push_back(entry);
  }
  detail::IgnoreBrokenPipe();

  detail::FdLinkConfig config;
  config.inputFd = STDIN_FILENO;
  config.outputFd = STDOUT_FILENO;
  config.ownsFds = false;
  config.dcdFd =
      saved[0].terminal && detail::WatchesCarrierDetect(STDIN_FILENO) ? STDIN_FILENO : -1;
  // Put back in reverse order: when both descriptors share one open file, the flags
  // saved for standard output already carry O_NONBLOCK, those of standard input do not.
  config.restore = [saved] {
    for (auto entry = saved.rbegin(); entry != saved.rend(); ++entry) {
      if (entry->terminal) tcsetattr(entry->fd, TCSANOW, &entry->settings);
      if (entry->statusFlags >= 0) fcntl(entry->fd, F_SETFL, entry->statusFlags);
    }
  };
  return std::make_unique<detail::FdLink>(std::move(config));
}

}  // namespace door
