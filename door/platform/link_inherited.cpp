// The inherited descriptor back end (DOOR32.SYS): a socket or a tty the BBS left open
// for the door. A socket gets TCP keepalive and a user time-out so that a caller whose
// connection silently died is noticed within minutes; a tty is made raw like a serial
// line and put back on close.
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "door/core/error_numbers.h"
#include "door/platform/link_fd.h"
#include "door/platform/links.h"

namespace door {
namespace {

// Keepalive probes after 60 s idle, every 10 s, 6 unanswered ones end the connection;
// unacknowledged output older than 2 minutes ends it too. Failures (a socketpair, a
// non-TCP socket) are ignored: the options only speed up noticing a dead peer.
void SetDeadPeerTimeouts(int fd) {
  const int on = 1;
  const int idleSeconds = 60;
  const int intervalSeconds = 10;
  const int probes = 6;
  const unsigned userTimeoutMs = 120000;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
}

}  // namespace

std::unique_ptr<CallerLink> OpenInheritedLink(int fd, bool telnet, bool negotiate) {
  const int flags = fcntl(fd, F_GETFL);
  if (fd < 0 || flags < 0) RaiseErrno(EBADF, "inherited descriptor " + std::to_string(fd));
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  detail::IgnoreBrokenPipe();

  struct stat info {};
  const bool socket = fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
  detail::FdLinkConfig config;
  config.inputFd = fd;
  config.outputFd = fd;
  config.telnet = telnet;
  config.negotiate = negotiate;
  config.socket = socket;
  if (socket) {
    SetDeadPeerTimeouts(fd);
  } else {
    termios original{};
    if (detail::SetCallerLineRaw(fd, /*hardwareFlowControl=*/false, original)) {
      config.dcdFd = detail::WatchesCarrierDetect(fd) ? fd : -1;
      config.restore = [fd, original] { tcsetattr(fd, TCSANOW, &original); };
    }
  }
  return std::make_unique<detail::FdLink>(std::move(config));
}

}  // namespace door
