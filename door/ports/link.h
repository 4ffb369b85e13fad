// The caller's link: the serial port operations behind one interface, with the back
// ends serial tty, inherited descriptor (socket or tty, optionally telnet), standard
// input/output, and none (local mode).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace door {

class CallerKeyReader;

class CallerLink {
 public:
  virtual ~CallerLink() = default;

  // Queues the bytes for the caller. Output is gathered and written in bursts: it goes
  // out when FlushOutput runs (before every wait and at exit) or when the buffer grows
  // large. After carrier loss or ComClose the text is dropped.
  virtual void ComSendText(std::string_view bytes) = 0;
  // Queues a printed piece: `sequence` (its cursor and colour sequences, bytes below 128)
  // and then `text`. The same as ComSendText of the two joined; a descriptor link takes
  // them straight into its output.
  virtual void ComSendPiece(std::string_view sequence, std::string_view text) {
    std::string joined;
    joined.reserve(sequence.size() + text.size());
    joined.append(sequence).append(text);
    ComSendText(joined);
  }
  // Discards every received byte not yet read (bytes the descriptor may still hold beyond
  // the link's last read are read through the telnet parser first, then dropped).
  virtual void ComFlushInput() = 0;
  // True when at least one received byte is waiting. Never blocks. A descriptor link reads
  // here only when its last read may have left bytes behind: what arrives later wakes the
  // wait's poll, which hands it to the link (OnPollEvents).
  virtual bool ComCharsWaiting() = 0;
  // The next received byte 0..255, oldest first; only after ComCharsWaiting said yes.
  virtual int ComReadChar() = 0;
  // True once the caller is gone; stays true after ComClose. Always false for no link.
  // Asks the line (a zero-wait poll, the modem lines of a serial port).
  virtual bool ComCarrierLost() = 0;
  // What the link already knows of a lost carrier (a failed read or write, a hang-up seen
  // by the wait loop) without asking the line: cheap enough to follow every printed piece.
  // Output only leaves at the next wait, and every wait asks IsCarrierLostBeforeWait first.
  virtual bool IsCarrierKnownLost() { return ComCarrierLost(); }
  // What a wait asks before it blocks: what the link knows, and what no poll reports (the
  // modem lines of a serial port). A hang-up, an error or the end of the stream on PollFd
  // wakes the blocking wait itself, which hands it to OnPollEvents: a descriptor link asks
  // the line no more often than that.
  virtual bool IsCarrierLostBeforeWait() { return ComCarrierLost(); }
  // Carrier mode 1: after carrier loss sending never waits; bytes that cannot go are dropped.
  virtual void ComSetCarrierMode(int mode) { (void)mode; }
  // Restores the line as it was found and closes it. Safe to call again and again.
  virtual void ComClose() = 0;

  // True while the link is open (not local mode, not closed).
  virtual bool IsOpen() const = 0;

  // What reads the caller's keys out of the received bytes (escape sequences, a lone
  // Escape, UTF-8, cursor position reports); nullptr for a link that receives nothing.
  virtual CallerKeyReader* Keys() { return nullptr; }

  // Integration with the one poll loop. PollFd is the descriptor to watch for input
  // (and for writability while WantsWrite); -1 when there is nothing to watch.
  virtual int PollFd() const { return -1; }
  // The descriptor output goes to, when it is not PollFd (standard input/output on two
  // descriptors); poll it for writability while WantsWrite. -1: the same as PollFd.
  virtual int PollOutputFd() const { return -1; }
  virtual bool WantsWrite() const { return false; }
  // Writes what the descriptor takes now without blocking; keeps the rest pending.
  virtual void FlushOutput() {}
  // Called by the wait loop after poll reported events on PollFd (revents of poll()).
  virtual void OnPollEvents(short revents) { (void)revents; }
  // Blocks up to timeoutMs to get all pending output out (used at exit).
  virtual void DrainOutput(int timeoutMs) { (void)timeoutMs; }
  // Bytes and write() calls so far, for benchmarks.
  virtual uint64_t BytesWritten() const { return 0; }
  virtual uint64_t WriteCalls() const { return 0; }
};

struct SerialOptions {
  std::string device;  // e.g. "/dev/ttyS0"
};

// The link back ends start-up opens, handed to it by the program (the system's, from
// door/platform/links.h) so that a test can hand it fakes. An empty one raises error 5.
struct LinkOpeners {
  std::function<std::unique_ptr<CallerLink>(const SerialOptions& options)> serial;
  // An inherited descriptor (DOOR32.SYS): telnet filtering, and negotiation with it.
  std::function<std::unique_ptr<CallerLink>(int fd, bool telnet, bool negotiate)> inherited;
  std::function<std::unique_ptr<CallerLink>()> stdio;
};

}  // namespace door
