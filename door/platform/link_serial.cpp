// The serial line back end: a tty device opened non-blocking, made raw with RTS/CTS flow
// control, its line settings (speed, word size, parity, stop bits) left as the BBS set
// them, and its termios put back on close.
#include <errno.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

#include "door/core/error_numbers.h"
#include "door/platform/link_fd.h"
#include "door/platform/links.h"

namespace door {

std::unique_ptr<CallerLink> ComOpenSerial(const SerialOptions& options) {
  const int fd = open(options.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) RaiseErrno(errno, options.device);
  termios original{};
  if (!detail::SetCallerLineRaw(fd, /*hardwareFlowControl=*/true, original)) {
    const int err = errno;
    close(fd);
    RaiseErrno(err == 0 ? ENOTTY : err, options.device + " is not a serial line");
  }
  detail::IgnoreBrokenPipe();
  detail::FdLinkConfig config;
  config.inputFd = fd;
  config.outputFd = fd;
  config.dcdFd = detail::WatchesCarrierDetect(fd) ? fd : -1;
  config.restore = [fd, original] { tcsetattr(fd, TCSANOW, &original); };
  return std::make_unique<detail::FdLink>(std::move(config));
}

}  // namespace door
