#include "editor/key_source.h"

#include <poll.h>

#include <cerrno>

#include "door/errors.h"

namespace editor {
namespace {

// After poll said the keyboard was ready but no whole key came out (the console may
// hold the first bytes of an escape sequence), look again this soon.
constexpr int kPartialKeyRecheckMs = 50;
// The keyboard is gone (hang-up of the terminal): error 57, device I/O error.
constexpr int kDeviceError = 57;

}  // namespace

door::LocalKey ConsoleKeySource::NextKey() {
  int timeoutMs = -1;
  for (;;) {
    door::LocalKey key = console_.ReadKey();
    if (!key.empty()) return key;
    const int fd = console_.PollFd();
    if (fd < 0) door::RaiseError(kDeviceError, "no local keyboard");
    pollfd watched{fd, POLLIN, 0};
    const int ready = ::poll(&watched, 1, timeoutMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      door::RaiseErrno(errno, "poll");
    }
    if (ready > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) &&
        !(watched.revents & POLLIN)) {
      door::RaiseError(kDeviceError, "local keyboard hung up");
    }
    timeoutMs = ready > 0 ? kPartialKeyRecheckMs : -1;
  }
}

}  // namespace editor
