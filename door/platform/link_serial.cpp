// The serial line back end: a tty device opened non-blocking, made raw with RTS/CTS flow
// control, its line settings (speed, word size, parity, stop bits) left as the BBS set
// them, and its termios put back on close.
#include <errno.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "door/core/error_numbers.h"
#include "door/files/file_facts.h"
#include "door/platform/link_fd.h"
#include "door/platform/links.h"

namespace door {
namespace {

// The way out of a COM port chosen by mistake, for every refusal below.
constexpr const char* kStdioAdvice =
    "a caller on standard input and output needs /STDIO (a DOOR.SYS may say COM1: all the "
    "same)";

[[noreturn]] void RaiseLinkProblem(const std::string& device, const std::string& problem) {
  const std::string text = device + ": " + problem + "; " + kStdioAdvice;
  throw DoorError(kIllegalFunctionCall, text, text);
}

}  // namespace

void RefuseSerialWhenStandardInputIsTheCaller(const std::string& device) {
  const DescriptorKind kind = KindOf(kStandardInput);
  if (kind != DescriptorKind::Socket && kind != DescriptorKind::Pipe) return;
  RaiseLinkProblem(device, std::string("the drop file names a COM port, but standard input is a ") +
                               (kind == DescriptorKind::Socket ? "socket" : "pipe") +
                               ", where a board hands the door its caller");
}

std::unique_ptr<CallerLink> ComOpenSerial(const SerialOptions& options) {
  const int fd = open(options.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) RaiseErrno(errno, options.device);
  // A line whose hang-up the door cannot see would hold the node for ever: refused before
  // anything of it is changed.
  if (!isatty(fd)) {
    close(fd);
    RaiseLinkProblem(options.device, "not a terminal, so no serial line");
  }
  if (!detail::WatchesCarrierDetect(fd)) {
    close(fd);
    RaiseLinkProblem(options.device,
                     "CLOCAL is set, so the door could never see the caller hang up (for a "
                     "modem line, clear it: stty -F " +
                         options.device + " -clocal)");
  }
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
  config.dcdFd = fd;  // CLOCAL is off (see above); a port without modem lines drops it
  config.restore = [fd, original] { tcsetattr(fd, TCSANOW, &original); };
  return std::make_unique<detail::FdLink>(std::move(config));
}

}  // namespace door
