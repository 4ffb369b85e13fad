// The buffered, non-blocking descriptor link: one output buffer written in bursts, a
// receive buffer filled by non-blocking reads (through the telnet parser when telnet, and
// the caller's key reader).
#include "door/platform/link_fd.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "door/platform/system_clock.h"
#include "door/ports/clock.h"

namespace door::detail {
namespace {

constexpr size_t kReadChunk = 4096;
// ComFlushInput reads at most this much in one call, so a caller who floods the line
// cannot keep the door in the flush.
constexpr size_t kFlushReadLimit = 1024 * 1024;
constexpr short kHangupEvents = POLLHUP | POLLERR | POLLNVAL;
// The caller's side of a socket has shut down (the wait asks for it; ttys never report it).
constexpr short kPeerClosedEvents = kHangupEvents | POLLRDHUP;

// Drops the consumed front of a buffer once it is worth the move.
void Compact(std::string& buffer, size_t& head) {
  if (head == buffer.size()) {
    buffer.clear();
    head = 0;
  } else if (head > 4096 && head * 2 > buffer.size()) {
    buffer.erase(0, head);
    head = 0;
  }
}

}  // namespace

FdLink::FdLink(FdLinkConfig config) : config_(std::move(config)) {
  if (config_.telnet && config_.negotiate) output_ = negotiator_.Start();
}

FdLink::~FdLink() {
  ComClose();
}

void FdLink::ComSendText(std::string_view bytes) {
  if (!Live() || bytes.empty()) return;
  queued_.Append(bytes);
  if (PendingOutput() > kEagerFlushBytes) FlushEagerly();
}

void FdLink::ComSendPiece(std::string_view sequence, std::string_view text) {
  if (!Live()) return;
  queued_.Append(sequence, text);
  if (PendingOutput() > kEagerFlushBytes) FlushEagerly();
}

void FdLink::FlushEagerly() {
  FlushOutput();
  if (PendingOutput() > kStalledCallerBytes) NoteCarrierLost();
}

void FdLink::MoveQueued() {
  if (queued_.Empty()) return;
  if (config_.telnet) {
    TelnetFilter::AppendEscaped(queued_.View(), output_);
  } else {
    output_.append(queued_.View());
  }
  queued_.Clear();
}

void ByteQueue::Grow(size_t more) {
  const size_t capacity = std::max({size_ + more, capacity_ * 2, size_t{4096}});
  auto data = std::make_unique<char[]>(capacity);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

void FdLink::ComFlushInput() {
  if (Live() && !drained_) ReadAvailable(kFlushReadLimit, false);
  input_.clear();
  inputHead_ = 0;
}

bool FdLink::ComCharsWaiting() {
  if (inputHead_ < input_.size()) return true;
  if (Live() && !drained_) ReadAvailable(kReceiveBufferBytes, true);
  return inputHead_ < input_.size();
}

int FdLink::ComReadChar() {
  if (inputHead_ >= input_.size() && !ComCharsWaiting()) return 0;
  const int byte = static_cast<unsigned char>(input_[inputHead_++]);
  Compact(input_, inputHead_);
  return byte;
}

bool FdLink::ComCarrierLost() {
  if (!Live()) return lost_;
  pollfd probe{config_.inputFd, POLLIN, 0};
  if (poll(&probe, 1, 0) > 0) OnPollEvents(probe.revents);
  if (Live()) CheckDcd();
  return lost_;
}

void FdLink::ComClose() {
  if (!open_) return;
  if (!lost_) DrainOutput(kCloseDrainMs);
  open_ = false;
  if (config_.restore) {
    auto restore = std::move(config_.restore);
    config_.restore = nullptr;
    restore();
  }
  if (config_.ownsFds) {
    if (config_.inputFd >= 0) close(config_.inputFd);
    if (config_.outputFd >= 0 && config_.outputFd != config_.inputFd) close(config_.outputFd);
  }
  output_.clear();
  outputHead_ = 0;
  queued_.Clear();
  input_.clear();
  inputHead_ = 0;
}

int FdLink::PollFd() const {
  return Live() ? config_.inputFd : -1;
}

int FdLink::PollOutputFd() const {
  return Live() && config_.outputFd != config_.inputFd ? config_.outputFd : -1;
}

bool FdLink::WantsWrite() const {
  return Live() && PendingOutput() > 0;
}

size_t FdLink::WriteOut(const char* data, size_t size) {
  size_t done = 0;
  while (Live() && done < size) {
    const size_t left = size - done;
    const ssize_t written = config_.socket ? send(config_.outputFd, data + done, left, MSG_NOSIGNAL)
                                           : write(config_.outputFd, data + done, left);
    ++writeCalls_;
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      // EPIPE, ECONNRESET, EIO, ETIMEDOUT, ENXIO, ...: the caller cannot be reached.
      NoteCarrierLost();
      break;
    }
    done += static_cast<size_t>(written);
    bytesWritten_ += static_cast<uint64_t>(written);
    // A partial write means the descriptor is full for now; poll says when it takes more.
    if (static_cast<size_t>(written) < left) break;
  }
  return done;
}

void FdLink::FlushOutput() {
  if (!Live()) return;
  const std::string_view queued = queued_.View();
  if (output_.size() == outputHead_ && !queued.empty() &&
      (!config_.telnet || std::memchr(queued.data(), 255, queued.size()) == nullptr)) {  // IAC
    // Nothing ahead of the queue and nothing in it to double: written from where it is;
    // what the descriptor does not take now waits in the output.
    const size_t done = WriteOut(queued.data(), queued.size());
    if (!Live()) return;
    output_.assign(queued.substr(done));
    outputHead_ = 0;
    queued_.Clear();
    return;
  }
  MoveQueued();
  outputHead_ += WriteOut(output_.data() + outputHead_, output_.size() - outputHead_);
  if (!Live()) return;
  Compact(output_, outputHead_);
}

void FdLink::OnPollEvents(short revents) {
  if (!Live()) return;
  // Read first: the caller's last bytes before a hang-up are taken off the line.
  if (revents & (POLLIN | POLLHUP | POLLRDHUP)) ReadAvailable(kReceiveBufferBytes, true);
  if (Live() && (revents & POLLOUT)) FlushOutput();
  if (Live() && (revents & kPeerClosedEvents)) NoteCarrierLost();
}

void FdLink::DrainOutput(int timeoutMs) {
  const int64_t deadline = SystemMonotonicMs() + std::max(timeoutMs, 0);
  for (;;) {
    FlushOutput();
    if (!Live() || PendingOutput() == 0) return;
    const int64_t left = deadline - SystemMonotonicMs();
    if (left <= 0) return;
    pollfd out{config_.outputFd, POLLOUT, 0};
    const int ready = poll(&out, 1, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0 && (out.revents & kHangupEvents)) {
      NoteCarrierLost();
      return;
    }
  }
}

void FdLink::ReadAvailable(size_t limit, bool keep) {
  std::array<char, kReadChunk> chunk;
  std::string data;
  std::string keys;
  size_t total = 0;
  drained_ = false;  // until a read finds the descriptor empty
  while (total < limit) {
    const ssize_t got = read(config_.inputFd, chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        drained_ = true;
        break;
      }
      NoteCarrierLost();  // ECONNRESET, EIO (a tty whose other side is gone), ...
      break;
    }
    if (got == 0) {  // end of file: the caller has gone
      NoteCarrierLost();
      break;
    }
    total += static_cast<size_t>(got);
    const std::string_view bytes(chunk.data(), static_cast<size_t>(got));
    std::string_view plain = bytes;
    // Always through the parsers, kept or not, so a flush never splits a command or a
    // key's escape sequence.
    if (config_.telnet) {
      data.clear();
      commands_.clear();
      telnet_.Feed(bytes, data, config_.negotiate ? &commands_ : nullptr);
      // Answers go out as they are: they are commands, not data to escape.
      if (!commands_.empty()) MoveQueued();  // what was queued before goes first
      for (const TelnetCommand& command : commands_) {
        output_ += negotiator_.Receive(command.verb, command.option);
      }
      plain = data;
    }
    if (keep) {
      // The keys go straight into the receive buffer; what does not fit is dropped.
      const size_t before = input_.size();
      const size_t room = kReceiveBufferBytes - std::min(kReceiveBufferBytes, before - inputHead_);
      keys_.Feed(plain, input_);
      if (input_.size() - before > room) input_.resize(before + room);
    } else {
      keys.clear();
      keys_.Feed(plain, keys);
    }
    if (static_cast<size_t>(got) < chunk.size()) {  // drained for now
      drained_ = true;
      break;
    }
  }
}

void FdLink::CheckDcd() {
  if (config_.dcdFd < 0) return;
  int lines = 0;
  if (ioctl(config_.dcdFd, TIOCMGET, &lines) < 0) {
    config_.dcdFd = -1;  // no modem lines: the carrier is not watched at all
    return;
  }
  if ((lines & TIOCM_CAR) == 0) NoteCarrierLost();
}

void FdLink::NoteCarrierLost() {
  lost_ = true;
  output_.clear();
  outputHead_ = 0;
  queued_.Clear();
}

void MakeCallerLineRaw(termios& settings, bool hardwareFlowControl) {
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN);
  settings.c_iflag &=
      ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT | PARMRK);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (hardwareFlowControl) settings.c_cflag |= CRTSCTS;
  // VMIN 1 / VTIME 0: with O_NONBLOCK an empty line gives EAGAIN. (VMIN 0 would make an
  // empty read return 0, which cannot be told from a hang-up.)
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
}

bool SetCallerLineRaw(int fd, bool hardwareFlowControl, termios& original) {
  if (tcgetattr(fd, &original) != 0) return false;
  termios raw = original;
  MakeCallerLineRaw(raw, hardwareFlowControl);
  tcsetattr(fd, TCSANOW, &raw);
  return true;
}

bool WatchesCarrierDetect(int fd) {
  termios settings{};
  return tcgetattr(fd, &settings) == 0 && (settings.c_cflag & CLOCAL) == 0;
}

void IgnoreBrokenPipe() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace door::detail
