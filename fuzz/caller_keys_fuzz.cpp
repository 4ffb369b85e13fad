// The caller's byte stream through the real line: GetKey, InputLine, Pause and WaitMilliseconds
// reading from an inherited socket (the DOOR32.SYS back end, with or without telnet),
// the caller's bytes arriving in the pieces the input gives, local keys in between, and
// the caller hanging up when the input ends.
//
// Input: flags (bit 0 telnet, bit 1 status tick installed, bit 2 a UTF-8 caller, bit 3
// telnet negotiation), the number of operations and
// one byte each, then delivery records: a tag byte below 0x7f is a piece of that many
// caller bytes, 0x7f a flood of 70000 copies of the next byte, 0x80 and above a local key.
// Properties: GetKey returns one key of ValidKeys; InputLine's answer holds at most maxLen
// keys of ValidKeys (never Backspace or Enter) and is what the field shows; with keys
// that are all printable, the caller receives nothing but the door's own sequences and
// text; once the caller has gone every wait ends the call (no wait for ever).
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <memory>
#include <string>

#include "door/core/dropfile.h"
#include "door/platform/links.h"
#include "door/ports/link.h"
#include "door/ports/waiter.h"
#include "door/runtime/context.h"
#include "door/runtime/errors.h"
#include "door/runtime/events.h"
#include "door/runtime/input.h"
#include "door/runtime/output.h"
#include "door/runtime/status.h"
#include "fuzz/fuzz_support.h"
#include "testing/harness.h"

namespace {

using door::testing::FakeConsole;
using door::testing::TempWorkDir;
using door::testing::VirtualClock;

constexpr size_t kFloodBytes = 70000;

struct Delivery {
  bool local = false;
  std::string bytes;  // caller bytes, or the local key
};

// The far end of the caller's socket: hands the door one delivery per key wait, takes
// whatever the door sends, and hangs up when the deliveries are used up.
class LineWaiter final : public door::Waiter {
 public:
  LineWaiter(VirtualClock& clock, FakeConsole& console, int peer)
      : clock_(clock), console_(console), peer_(peer) {}
  ~LineWaiter() override { HangUp(); }
  LineWaiter(const LineWaiter&) = delete;
  LineWaiter& operator=(const LineWaiter&) = delete;

  void Add(Delivery delivery) { deliveries_.push_back(std::move(delivery)); }
  const std::string& Received() const { return received_; }

  short Wait(const door::WaitSources& sources, int64_t deadlineMs, door::WaitKind kind) override {
    TakeOutput();
    const int64_t now = clock_.MonotonicMs();
    if (!deliveries_.empty() && (kind == door::WaitKind::Key || deliveries_.front().local)) {
      Delivery next = std::move(deliveries_.front());
      deliveries_.pop_front();
      if (next.local) {
        console_.Press(next.bytes);
      } else {
        Send(next.bytes);
      }
      clock_.AdvanceMs(50);
    } else if (deliveries_.empty() && peer_ >= 0) {
      HangUp();
    } else if (peer_ < 0 && ++waitsAfterHangUp_ > 100) {
      fuzz::Fail("the door keeps waiting after the caller hung up");
    } else if (deadlineMs != -1) {
      clock_.AdvanceMs(deadlineMs - now);
    }
    if (sources.linkFd < 0) return 0;
    pollfd probe{sources.linkFd, POLLIN, 0};
    return poll(&probe, 1, 0) > 0 ? probe.revents : 0;
  }
  bool HangupSignalled() const override { return false; }

  void HangUp() {
    if (peer_ < 0) return;
    TakeOutput();
    close(peer_);
    peer_ = -1;
  }

 private:
  void Send(const std::string& bytes) {
    size_t sent = 0;
    while (peer_ >= 0 && sent < bytes.size()) {
      const ssize_t n = send(peer_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;  // the socket is full: the rest is lost, as on a flooded line
      sent += static_cast<size_t>(n);
    }
  }
  void TakeOutput() {
    char buffer[65536];
    while (peer_ >= 0) {
      const ssize_t n = recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      received_.append(buffer, static_cast<size_t>(n));
    }
  }

  VirtualClock& clock_;
  FakeConsole& console_;
  int peer_;
  std::deque<Delivery> deliveries_;
  std::string received_;
  int waitsAfterHangUp_ = 0;
};

const door::LocalKey kLocalKeys[] = {door::kKeyF1, door::kKeyF2, door::kKeyF3, door::kKeyF4,
                                     "a",          "\r",         {'\0', 'H'},  "7"};

// The key sets a prompt may accept; the last two are not the game's but any caller of
// the library may set them.
std::string KeySet(int index) {
  switch (index % 6) {
    case 0:
      return door::DefaultValidKeys();
    case 1:
      return "1234567890\r";
    case 2:
      return "yYnN";
    case 3:
      return "YyNn";
    case 4: {
      std::string all;
      for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
      return all;
    }
    default:
      return "";
  }
}

bool AllPrintable(const std::string& keys) {
  for (const char c : keys) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\r' && (fuzz::IsControl(byte) || byte == '|')) return false;
  }
  return true;
}

void RunOperation(door::DoorContext& ctx, uint8_t op) {
  const std::string keys = KeySet((op >> 2) % 6);
  ctx.ValidKeys = keys;
  switch (op & 3) {
    case 0: {
      const std::string key = door::GetKey(ctx);
      fuzz::Check(key.size() == 1 && keys.find(key[0]) != std::string::npos,
                  "GetKey returned a key outside ValidKeys: " + fuzz::Printable(key));
      break;
    }
    case 1: {
      const int maxLen = (op >> 5) * 4;  // 0, 4, ..., 28
      const int row = 16;
      const int col = 4;
      ctx.EditText = " Wager how many points? ";
      const int fieldStart = col + door::VisibleLength(ctx.EditText);
      door::InputLine(ctx, row, col, 14, 0, 14, 0, maxLen);
      const std::string& answer = ctx.EditText;
      fuzz::Check(static_cast<int>(answer.size()) <= maxLen, "InputLine's answer is too long");
      for (size_t i = 0; i < answer.size(); ++i) {
        const char c = answer[i];
        fuzz::Check(keys.find(c) != std::string::npos && c != '\r' && c != 8 && c != 127,
                    "InputLine's answer holds a key it must not: " + fuzz::Printable(answer));
        fuzz::Check(door::ScreenCharAt(ctx, row, fieldStart + static_cast<int>(i)) ==
                        static_cast<unsigned char>(c),
                    "the field does not show InputLine's answer " + fuzz::Printable(answer));
      }
      break;
    }
    case 2:
      door::Pause(ctx, 1 + (op >> 2) % 3);
      break;
    default:
      door::WaitMilliseconds(ctx, 100 * ((op >> 2) % 4));
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunCase("caller_keys", [&] {
    fuzz::InputReader input(data, size);
    const uint8_t flags = input.Byte();
    const size_t opCount = 1 + input.Byte() % 12;
    const std::string ops(input.Bytes(opCount));

    TempWorkDir dir;  // ERROR.LOG and the like land here
    int pair[2];
    fuzz::Check(socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0, "socketpair failed");
    VirtualClock clock(door::WallTime{2026, 3, 10, 23, 59, 50, 0});
    FakeConsole console;
    LineWaiter waiter(clock, console, pair[1]);
    while (!input.AtEnd()) {
      const uint8_t tag = input.Byte();
      if (tag >= 0x80) {
        waiter.Add({true, kLocalKeys[tag & 7]});
      } else if (tag == 0x7f) {
        waiter.Add({false, std::string(kFloodBytes, static_cast<char>(input.Byte()))});
      } else {
        waiter.Add({false, std::string(input.Bytes(tag))});
      }
    }

    bool printableKeys = true;
    {
      door::DoorContext ctx(clock, console, waiter);
      ctx.SetLink(door::OpenInheritedLink(pair[0], (flags & 1) != 0, (flags & 8) != 0));
      ctx.ComPort = 1;
      if (flags & 4) {
        ctx.callerTerminal.charset = door::CallerCharset::Utf8;
        ctx.Link().Keys()->SetCharset(door::CallerCharset::Utf8);
      }
      ctx.UserName = door::CallerNameField("Fuzz Caller");
      if (flags & 2) door::InstallEventTraps(ctx);
      try {
        for (const char op : ops) {
          printableKeys =
              printableKeys && AllPrintable(KeySet((static_cast<uint8_t>(op) >> 2) % 6));
          RunOperation(ctx, static_cast<uint8_t>(op));
        }
      } catch (const door::ProgramEnd& end) {
        fuzz::Check(end.status == 0, "the call ended with status " + std::to_string(end.status));
      }
      ctx.Link().FlushOutput();
      waiter.HangUp();
    }
    std::string stream = waiter.Received();
    if (flags & 1) {  // take out the option commands, undo the doubling of 255
      std::string plain;
      for (size_t i = 0; i < stream.size(); ++i) {
        const auto byte = static_cast<unsigned char>(stream[i]);
        const auto next = i + 1 < stream.size() ? static_cast<unsigned char>(stream[i + 1]) : 0;
        if (byte == 255 && next >= 251 && (flags & 8)) {
          i += 2;  // IAC WILL/WONT/DO/DONT option
          continue;
        }
        plain += stream[i];
        if (byte == 255 && i + 1 < stream.size()) ++i;
      }
      stream = plain;
    }
    if (printableKeys) fuzz::CheckOnlyDoorSequences(stream, "the caller's screen");
  });
  return 0;
}
