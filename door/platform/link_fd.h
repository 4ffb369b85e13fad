// The buffered, non-blocking descriptor link the serial, inherited and stdio back ends
// share, and the terminal settings they apply. Internal to the door library.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "door/core/caller_keys.h"
#include "door/core/small_copy.h"
#include "door/core/telnet.h"
#include "door/core/telnet_options.h"
#include "door/ports/link.h"

namespace door::detail {

// Pending output beyond which ComSendText writes at once instead of waiting for the next
// flush.
inline constexpr size_t kEagerFlushBytes = 64 * 1024;
// A caller who has left this much output untaken beyond what the kernel holds for the
// line is not reading any more: the carrier counts as lost. It is dozens of screens (a
// full redraw is a few KiB), and it bounds what one silent caller costs the machine.
inline constexpr size_t kStalledCallerBytes = 256 * 1024;
// Received bytes kept beyond this are dropped, as a serial driver's full buffer would.
inline constexpr size_t kReceiveBufferBytes = 64 * 1024;
// How long ComClose waits for the last output of a live caller to go out.
inline constexpr int kCloseDrainMs = 2000;

struct FdLinkConfig {
  int inputFd = -1;
  int outputFd = -1;              // may be the same as inputFd
  bool ownsFds = true;            // ComClose closes the descriptors
  bool telnet = false;            // TelnetFilter on input, 255 doubled on output
  bool negotiate = false;         // with telnet: TelnetNegotiator asks and answers
  bool socket = false;            // output through send(MSG_NOSIGNAL)
  int dcdFd = -1;                 // a tty line with CLOCAL off: DCD low (TIOCMGET) is carrier loss
  std::function<void()> restore;  // puts the line back as found; run once, before closing
};

// Bytes appended piece by piece: the room is checked inline, without a library call.
class ByteQueue {
 public:
  void Append(std::string_view bytes) { Append(bytes, {}); }
  // Both, one after the other.
  void Append(std::string_view first, std::string_view second) {
    const size_t size = first.size() + second.size();
    if (size == 0) return;
    if (size > capacity_ - size_) Grow(size);
    char* at = data_.get() + size_;
    Copy(at, first);
    Copy(at + first.size(), second);
    size_ += size;
  }
  std::string_view View() const { return {data_.get(), size_}; }
  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  void Clear() { size_ = 0; }

 private:
  void Grow(size_t more);
  // A piece's sequences and most of its texts are short (door/core/small_copy.h).
  static void Copy(char* to, std::string_view bytes) { SmallCopy(to, bytes.data(), bytes.size()); }

  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

class FdLink final : public CallerLink {
 public:
  explicit FdLink(FdLinkConfig config);
  ~FdLink() override;
  FdLink(const FdLink&) = delete;
  FdLink& operator=(const FdLink&) = delete;

  void ComSendText(std::string_view bytes) override;
  void ComSendPiece(std::string_view sequence, std::string_view text) override;
  void ComFlushInput() override;
  bool ComCharsWaiting() override;
  int ComReadChar() override;
  bool ComCarrierLost() override;
  bool IsCarrierKnownLost() override { return lost_; }
  bool IsCarrierLostBeforeWait() override {
    if (config_.dcdFd >= 0 && Live()) CheckDcd();  // only a serial line has modem lines
    return lost_;
  }
  void ComClose() override;
  bool IsOpen() const override { return open_; }
  CallerKeyReader* Keys() override { return &keys_; }

  int PollFd() const override;
  int PollOutputFd() const override;
  bool WantsWrite() const override;
  void FlushOutput() override;
  void OnPollEvents(short revents) override;
  void DrainOutput(int timeoutMs) override;
  uint64_t BytesWritten() const override { return bytesWritten_; }
  uint64_t WriteCalls() const override { return writeCalls_; }

 private:
  bool Live() const { return open_ && !lost_; }
  size_t PendingOutput() const { return output_.size() - outputHead_ + queued_.Size(); }
  // Writes now what the descriptor takes; a caller who took none of a large backlog has
  // lost the carrier.
  void FlushEagerly();
  // Moves what was queued into the output (on telnet, its bytes 255 doubled).
  void MoveQueued();
  // Writes what the descriptor takes now of `size` bytes; returns how many it took.
  size_t WriteOut(const char* data, size_t size);
  // Reads what the descriptor has now, up to `limit` bytes, into the receive buffer
  // (or nowhere when `keep` is false).
  void ReadAvailable(size_t limit, bool keep);
  void CheckDcd();
  void NoteCarrierLost();

  FdLinkConfig config_;
  TelnetFilter telnet_;
  TelnetNegotiator negotiator_;
  std::vector<TelnetCommand> commands_;
  CallerKeyReader keys_;
  std::string output_;  // ready to write (escaped), from outputHead_ on
  size_t outputHead_ = 0;
  // Queued after output_, as the door sent it; moved into output_ (on telnet escaped, in
  // one pass) before a write and before a negotiation answer.
  ByteQueue queued_;
  std::string input_;
  size_t inputHead_ = 0;
  bool open_ = true;
  bool lost_ = false;
  // The last read emptied the descriptor: bytes that come later make the wait's poll
  // report POLLIN, so nothing needs reading before that.
  bool drained_ = false;
  uint64_t bytesWritten_ = 0;
  uint64_t writeCalls_ = 0;
};

// Clears the line processing of a terminal for a caller: no canonical mode, echo or
// signal keys, no input translation or software flow control, no output processing;
// reads return as soon as one byte is there. Word size, parity, stop bits and speed stay
// as found. `hardwareFlowControl` sets CRTSCTS.
void MakeCallerLineRaw(termios& settings, bool hardwareFlowControl);

// Makes the terminal `fd` raw for the link and returns the settings to put back; false
// when `fd` is not a terminal (nothing changed).
bool SetCallerLineRaw(int fd, bool hardwareFlowControl, termios& original);

// True when `fd` is a terminal whose CLOCAL is off (DCD then means the carrier).
bool WatchesCarrierDetect(int fd);

// Ignores SIGPIPE for the process, so a write to a gone caller returns EPIPE.
void IgnoreBrokenPipe();

}  // namespace door::detail
