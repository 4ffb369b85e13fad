// The caller link back ends over real descriptors: a socketpair for an inherited socket,
// a pseudo-terminal for a serial line or an inherited tty, pipes for standard I/O.
#include "door/ports/link.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "door/core/telnet_options.h"
#include "door/platform/link_fd.h"
#include "door/platform/links.h"
#include "door/platform/system_clock.h"
#include "door/platform/waiter_poll.h"
#include "door/ports/clock.h"
#include "door/ports/waiter.h"
#include "door/runtime/errors.h"
#include "door/runtime/null_backends.h"
#include "testing/harness.h"

namespace door {
namespace {

// Everything readable on `fd` within `waitMs` of the last byte.
std::string ReadAll(int fd, int waitMs = 200) {
  std::string got;
  char buffer[65536];
  for (;;) {
    pollfd in{fd, POLLIN, 0};
    if (poll(&in, 1, waitMs) <= 0) break;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// Reads until `size` bytes have come (or the line ends), however long they take.
std::string ReadExactly(int fd, size_t size) {
  std::string got;
  char buffer[65536];
  while (got.size() < size) {
    pollfd in{fd, POLLIN, 0};
    if (poll(&in, 1, 60'000) <= 0) break;  // a minute of silence: the writer is stuck
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// `expected.size()` bytes, however long they take, and whatever more is there by then:
// for a pseudo-terminal, whose master gets the slave's bytes only once the kernel has
// passed them on.
std::string ReadAsMuchAs(int fd, const std::string& expected) {
  std::string got = ReadExactly(fd, expected.size());
  return got + ReadAll(fd, 0);
}

void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

bool IsOpenDescriptor(int fd) {
  return fcntl(fd, F_GETFD) >= 0;
}

// Polls the link the way the door's waits do until it has a byte or `tries` run out.
bool WaitForChars(CallerLink& link, int tries = 300) {
  for (int i = 0; i < tries; ++i) {
    if (link.ComCharsWaiting()) return true;
    pollfd in{link.PollFd(), POLLIN, 0};
    if (poll(&in, 1, 100) > 0) link.OnPollEvents(in.revents);
  }
  return link.ComCharsWaiting();
}

std::string ReadChars(CallerLink& link) {
  std::string got;
  while (link.ComCharsWaiting()) got.push_back(static_cast<char>(link.ComReadChar()));
  return got;
}

// One wait of the door on the link alone, as its key waits make it: the real waiter's
// blocking poll, its events handed to the link. Nothing else asks the line.
void OneWait(CallerLink& link) {
  SystemClock clock;
  PollWaiter waiter(clock);
  WaitSources sources;
  sources.linkFd = link.PollFd();
  const short revents = waiter.Wait(sources, clock.MonotonicMs() + 10'000, WaitKind::Key);
  if (revents != 0) link.OnPollEvents(revents);
}

class SocketLinkTest : public ::testing::Test {
 protected:
  void Open(bool telnet) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    doorFd_ = fds[0];
    peer_ = fds[1];
    link_ = OpenInheritedLink(doorFd_, telnet);
  }
  void TearDown() override {
    link_.reset();
    if (peer_ >= 0) close(peer_);
  }
  void ClosePeer() {
    close(peer_);
    peer_ = -1;
  }

  int doorFd_ = -1;
  int peer_ = -1;
  std::unique_ptr<CallerLink> link_;
};

TEST_F(SocketLinkTest, BurstGoesOutExactlyInOneWrite) {
  Open(/*telnet=*/false);
  std::string all;
  for (int value = 0; value < 256; ++value) all.push_back(static_cast<char>(value));
  std::string expected;
  for (int piece = 0; piece < 29; ++piece) {
    const std::string text = "\x1b[" + std::to_string(piece + 1) + ";1H" + all;
    link_->ComSendText(text);
    expected += text;
  }
  pollfd in{peer_, POLLIN, 0};
  EXPECT_EQ(poll(&in, 1, 0), 0) << "ComSendText must only gather";
  EXPECT_TRUE(link_->WantsWrite());

  link_->FlushOutput();
  EXPECT_EQ(link_->WriteCalls(), 1u);
  EXPECT_EQ(link_->BytesWritten(), expected.size());
  EXPECT_FALSE(link_->WantsWrite());
  EXPECT_EQ(ReadAll(peer_), expected);
  link_->FlushOutput();
  EXPECT_EQ(link_->WriteCalls(), 1u) << "nothing pending, nothing written";
}

TEST_F(SocketLinkTest, ReceivedBytesComeOldestFirst) {
  Open(/*telnet=*/false);
  EXPECT_FALSE(link_->ComCharsWaiting());
  WriteAll(peer_, "ab\xff\r");
  ASSERT_TRUE(WaitForChars(*link_));
  EXPECT_EQ(link_->ComReadChar(), 'a');
  EXPECT_EQ(link_->ComReadChar(), 'b');
  EXPECT_EQ(link_->ComReadChar(), 255);
  EXPECT_EQ(link_->ComReadChar(), '\r');
  EXPECT_FALSE(link_->ComCharsWaiting());
  EXPECT_FALSE(link_->ComCarrierLost());
}

TEST_F(SocketLinkTest, FarEndClosingLosesTheCarrier) {
  Open(/*telnet=*/false);
  EXPECT_FALSE(link_->ComCarrierLost());
  ClosePeer();
  EXPECT_TRUE(link_->ComCarrierLost());
  EXPECT_EQ(link_->PollFd(), -1) << "a lost link must not keep waking the poll";
}

// A wait asks the line nothing before it blocks, so its poll must tell of a caller who
// has gone, also when the last key and the end of the stream arrived together.
TEST_F(SocketLinkTest, TheWaitsOwnPollTellsOfACallerWhoClosedTheLine) {
  Open(/*telnet=*/false);
  EXPECT_FALSE(link_->ComCharsWaiting());  // read empty: the link reads again on POLLIN
  WriteAll(peer_, "x");
  ASSERT_EQ(shutdown(peer_, SHUT_WR), 0);  // the caller's end sends nothing more (a FIN)
  EXPECT_FALSE(link_->IsCarrierLostBeforeWait());
  OneWait(*link_);
  EXPECT_TRUE(link_->IsCarrierLostBeforeWait());
  EXPECT_EQ(link_->PollFd(), -1);
}

TEST_F(SocketLinkTest, CloseIsIdempotentAndCarrierStaysLost) {
  Open(/*telnet=*/false);
  ClosePeer();
  ASSERT_TRUE(link_->ComCarrierLost());
  const uint64_t calls = link_->WriteCalls();
  link_->ComSendText("dropped after the loss");
  link_->FlushOutput();
  EXPECT_FALSE(link_->WantsWrite());
  EXPECT_EQ(link_->WriteCalls(), calls);

  link_->ComClose();
  EXPECT_FALSE(link_->IsOpen());
  EXPECT_FALSE(IsOpenDescriptor(doorFd_)) << "the link owns the inherited descriptor";
  link_->ComClose();
  link_->ComSendText("dropped after the close");
  EXPECT_TRUE(link_->ComCarrierLost());
  EXPECT_FALSE(link_->ComCharsWaiting());
}

TEST_F(SocketLinkTest, CloseOfALiveLinkSendsWhatIsPending) {
  Open(/*telnet=*/false);
  link_->ComSendText("goodbye\r\n");
  link_->ComClose();
  EXPECT_FALSE(link_->ComCarrierLost()) << "a closed live link never lost its carrier";
  EXPECT_EQ(ReadAll(peer_), "goodbye\r\n");
  link_->ComSendText("after the close");
  EXPECT_EQ(ReadAll(peer_, 50), "");
}

TEST_F(SocketLinkTest, SendingToAGonePeerIsCarrierLossNotSigpipe) {
  Open(/*telnet=*/false);
  ClosePeer();
  link_->ComSendText("anyone there?");
  link_->FlushOutput();  // EPIPE (SIGPIPE must not end the test process)
  EXPECT_TRUE(link_->ComCarrierLost());
}

TEST_F(SocketLinkTest, TelnetStripsCommandsAndDoubles255) {
  Open(/*telnet=*/true);
  link_->ComSendText("x\xffy");
  link_->FlushOutput();
  EXPECT_EQ(ReadAll(peer_), "x\xff\xffy");

  // A subnegotiation split across reads, the door reading after every piece.
  using namespace std::string_literals;
  std::string got;
  for (const std::string& piece :
       {"A\xff\xfa\x18"s, "\x00VT100\xff"s, "\xf0"s, "B\xff\xfb"s, "\x01\r"s, "\x00"s, "\r\n"s}) {
    WriteAll(peer_, piece);
    pollfd in{link_->PollFd(), POLLIN, 0};
    ASSERT_EQ(poll(&in, 1, 1000), 1);
    link_->OnPollEvents(in.revents);
    got += ReadChars(*link_);
  }
  EXPECT_EQ(got, "AB\r\r");
}

// What the door has queued goes out ahead of an answer to the caller's options, and a
// printed piece's text has its 255 doubled as any text's: the queue is moved into the
// output, escaped, before the answer joins it.
TEST_F(SocketLinkTest, QueuedOutputGoesAheadOfANegotiationAnswer) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  doorFd_ = fds[0];
  peer_ = fds[1];
  link_ = OpenInheritedLink(doorFd_, /*telnet=*/true, /*negotiate=*/true);
  const std::string requests = TelnetNegotiator().Start();
  link_->ComSendText("screen\xff");
  link_->ComSendPiece("\x1b[2;3H\x1b[0;37;40m", "x\xffy");
  WriteAll(peer_, "\xff\xfd\x18");  // IAC DO TERMINAL-TYPE: the door refuses it
  pollfd in{link_->PollFd(), POLLIN, 0};
  ASSERT_EQ(poll(&in, 1, 1000), 1);
  link_->OnPollEvents(in.revents);
  link_->ComSendText("after");
  link_->FlushOutput();
  EXPECT_EQ(ReadAll(peer_),
            requests + "screen\xff\xff\x1b[2;3H\x1b[0;37;40mx\xff\xffy" + "\xff\xfc\x18" + "after");
}

TEST_F(SocketLinkTest, FlushInputDropsTypeAheadButNeverSplitsACommand) {
  Open(/*telnet=*/true);
  WriteAll(peer_, std::string("typed ahead\xff\xfa\x1f\x00", 15));  // a window-size SB, cut short
  pollfd in{link_->PollFd(), POLLIN, 0};
  ASSERT_EQ(poll(&in, 1, 1000), 1);
  link_->ComFlushInput();
  EXPECT_FALSE(link_->ComCharsWaiting());
  WriteAll(peer_, std::string("\x50\x00\x19\xff\xf0", 5) + "N");
  ASSERT_TRUE(WaitForChars(*link_));
  EXPECT_EQ(ReadChars(*link_), "N") << "the rest of the SB must not reach the door";
}

TEST_F(SocketLinkTest, StalledReaderQueuesWithoutBlockingThenDrainsInThePollLoop) {
  Open(/*telnet=*/false);
  std::string expected;
  // On until the kernel is full and the link itself holds half of what a caller may leave
  // untaken.
  for (int i = 0; expected.size() - link_->BytesWritten() < detail::kStalledCallerBytes / 2; ++i) {
    const std::string piece = "\x1b[1;1H" + std::string(1024, static_cast<char>('a' + i % 26));
    link_->ComSendText(piece);  // never blocks; large buffers are sent as they grow
    link_->FlushOutput();
    expected += piece;
    ASSERT_LT(expected.size(), 64u << 20) << "the socket takes everything";
  }
  EXPECT_TRUE(link_->WantsWrite());
  EXPECT_FALSE(link_->ComCarrierLost());
  EXPECT_LT(link_->BytesWritten(), expected.size());

  std::string received;
  std::thread reader([&] { received = ReadExactly(peer_, expected.size()); });
  SystemClock clock;
  PollWaiter waiter(clock);
  for (int i = 0; i < 100000 && link_->WantsWrite(); ++i) {
    WaitSources sources;
    sources.linkFd = link_->PollFd();
    sources.linkWantsWrite = link_->WantsWrite();
    const short revents = waiter.Wait(sources, clock.MonotonicMs() + 1000, WaitKind::Pause);
    if (revents) link_->OnPollEvents(revents);
  }
  EXPECT_FALSE(link_->WantsWrite());
  reader.join();
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
}

TEST_F(SocketLinkTest, CallerWhoTakesNothingIsGoneOnceAQuarterMegabyteWaitsBeyondTheKernel) {
  Open(/*telnet=*/false);
  const std::string screen(4 * 1024, 'x');  // about a full redraw
  uint64_t offered = 0;
  uint64_t mostHeld = 0;  // offered but not taken by the kernel: what the link holds
  // Up to 64 MiB offered, far more than the socket buffers can hold.
  for (int i = 0; i < 16 * 1024 && !link_->ComCarrierLost(); ++i) {
    link_->ComSendText(screen);
    offered += screen.size();
    if (!link_->IsCarrierKnownLost())
      mostHeld = std::max(mostHeld, offered - link_->BytesWritten());
  }
  EXPECT_TRUE(link_->ComCarrierLost());
  EXPECT_LE(mostHeld, detail::kStalledCallerBytes + screen.size());
  EXPECT_GT(mostHeld, detail::kStalledCallerBytes - screen.size()) << "gone before the bound";
  EXPECT_FALSE(link_->WantsWrite()) << "the queued output is dropped with the caller";
}

// A pseudo-terminal stands in for a serial line: the door gets the slave side.
class PtyLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    slaveName_ = name;
    // A line as a BBS might leave it: 7 data bits, even parity, 2 stop bits, 2400 bps,
    // cooked input.
    termios line{};
    ASSERT_EQ(tcgetattr(slave_, &line), 0);
    line.c_cflag = (line.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB;
    line.c_iflag |= ICRNL | IXON;
    line.c_lflag |= ICANON | ECHO | ISIG;
    line.c_oflag |= OPOST;
    cfsetispeed(&line, B2400);
    cfsetospeed(&line, B2400);
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &line), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    link_.reset();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  termios Now() const {
    termios now{};
    EXPECT_EQ(tcgetattr(slave_, &now), 0);
    return now;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string slaveName_;
  termios before_{};
  std::unique_ptr<CallerLink> link_;
};

void ExpectSameSettings(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc), 0);
  EXPECT_EQ(cfgetospeed(&a), cfgetospeed(&b));
}

void ExpectRawWithLineSettingsKept(const termios& raw, const termios& before) {
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT | PARMRK), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB | CSTOPB), before.c_cflag & (CSIZE | PARENB | CSTOPB));
  EXPECT_EQ(cfgetospeed(&raw), cfgetospeed(&before));
  EXPECT_EQ(cfgetispeed(&raw), cfgetispeed(&before));
}

TEST_F(PtyLinkTest, SerialLineIsRawWhileOpenAndRestoredOnClose) {
  link_ = ComOpenSerial({slaveName_});
  const termios open = Now();
  ExpectRawWithLineSettingsKept(open, before_);
  EXPECT_NE(open.c_cflag & CRTSCTS, 0u);

  // Raw both ways: no echo, no CR translation, no output processing.
  WriteAll(master_, "a\rb\x03");
  ASSERT_TRUE(WaitForChars(*link_));
  std::string got = ReadChars(*link_);
  while (got.size() < 4 && WaitForChars(*link_)) got += ReadChars(*link_);
  EXPECT_EQ(got, "a\rb\x03");
  link_->ComSendText("x\ny\xff");
  link_->FlushOutput();
  EXPECT_EQ(ReadAsMuchAs(master_, "x\ny\xff"), "x\ny\xff");

  link_->ComClose();
  ExpectSameSettings(Now(), before_);
  link_->ComClose();
  ExpectSameSettings(Now(), before_);
}

TEST_F(PtyLinkTest, InheritedTtyIsRawWhileOpenAndRestoredOnClose) {
  link_ = OpenInheritedLink(dup(slave_), /*telnet=*/false);
  ExpectRawWithLineSettingsKept(Now(), before_);
  link_->ComClose();
  ExpectSameSettings(Now(), before_);
}

TEST_F(PtyLinkTest, MasterClosingLosesTheCarrier) {
  link_ = ComOpenSerial({slaveName_});
  EXPECT_FALSE(link_->ComCharsWaiting()) << "an empty line is not an end of file";
  EXPECT_FALSE(link_->ComCarrierLost());
  close(master_);
  master_ = -1;
  EXPECT_TRUE(link_->ComCarrierLost());
  link_->ComClose();
  EXPECT_TRUE(link_->ComCarrierLost());
}

TEST_F(PtyLinkTest, TheWaitsOwnPollTellsOfTheMasterClosing) {
  link_ = ComOpenSerial({slaveName_});
  EXPECT_FALSE(link_->ComCharsWaiting());
  close(master_);
  master_ = -1;
  EXPECT_FALSE(link_->IsCarrierLostBeforeWait()) << "no modem lines: nothing asked before the wait";
  OneWait(*link_);
  EXPECT_TRUE(link_->IsCarrierLostBeforeWait());
}

TEST_F(PtyLinkTest, LineWithoutModemLinesIsNotACarrierLoss) {
  // CLOCAL off asks for DCD, but a pseudo-terminal has no modem lines (TIOCMGET fails).
  termios line = before_;
  line.c_cflag &= ~CLOCAL;
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &line), 0);
  link_ = ComOpenSerial({slaveName_});
  EXPECT_FALSE(link_->ComCarrierLost());
  link_->ComSendText("still here");
  link_->FlushOutput();
  EXPECT_EQ(ReadAsMuchAs(master_, "still here"), "still here");
}

TEST(SerialLink, MissingDeviceRaisesFileNotFound) {
  try {
    ComOpenSerial({"/dev/no-such-serial-port"});
    FAIL() << "opening a missing device must raise";
  } catch (const DoorError& error) {
    EXPECT_EQ(error.Number(), 53);
  }
}

TEST(SerialLink, DeviceThatIsNotATerminalIsRefusedNamingStdio) {
  const auto [number, text] = testing::RaisedBy([] { ComOpenSerial({"/dev/null"}); });
  EXPECT_EQ(number, 5);
  EXPECT_EQ(text.rfind("/dev/null: not a terminal, so no serial line; ", 0), 0u) << text;
  EXPECT_NE(text.find("/STDIO"), std::string::npos) << text;
}

// CLOCAL set: the line says there is no carrier to watch, so a hang-up would never be
// seen. Refused before anything of the line is changed.
TEST_F(PtyLinkTest, ALineWithClocalSetIsRefusedNamingStdio) {
  termios line = before_;
  line.c_cflag |= CLOCAL;
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &line), 0);
  const auto [number, text] = testing::RaisedBy([this] { link_ = ComOpenSerial({slaveName_}); });
  EXPECT_EQ(number, 5);
  EXPECT_NE(text.find("CLOCAL is set"), std::string::npos) << text;
  EXPECT_NE(text.find("stty -F " + slaveName_ + " -clocal"), std::string::npos) << text;
  EXPECT_NE(text.find("/STDIO"), std::string::npos) << text;
  ExpectSameSettings(Now(), line);
}

// A socket or a pipe as standard input is where a board hands a door its caller: a COM
// port then was chosen by mistake. A terminal or /dev/null there is a console or nothing.
TEST(SerialLink, ASocketOrPipeOnStandardInputRefusesTheComPort) {
  const struct {
    const char* name;
    std::function<int()> standardInput;  // a descriptor to put on 0
    int number;
  } cases[] = {
      {"pipe",
       [] {
         int ends[2];
         return pipe(ends) == 0 ? ends[0] : -1;
       },
       5},
      {"socket",
       [] {
         int ends[2];
         return socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0 ? ends[0] : -1;
       },
       5},
      {"/dev/null", [] { return open("/dev/null", O_RDONLY); }, 0},
  };
  for (const auto& c : cases) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(report[0]);
      const int fd = c.standardInput();
      if (fd < 0 || dup2(fd, 0) < 0) _exit(1);
      const auto [number, text] =
          testing::RaisedBy([] { RefuseSerialWhenStandardInputIsTheCaller("/dev/ttyS0"); });
      const std::string said = std::to_string(number) + " " + text;
      (void)!write(report[1], said.data(), said.size());
      _exit(0);
    }
    close(report[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
    EXPECT_EQ(said.substr(0, said.find(' ')), std::to_string(c.number)) << c.name << ": " << said;
    if (c.number != 0) {
      EXPECT_NE(said.find(std::string("standard input is a ") + c.name), std::string::npos) << said;
      EXPECT_NE(said.find("/STDIO"), std::string::npos) << said;
    }
  }
}

TEST(InheritedLink, DescriptorThatIsNotOpenIsRefused) {
  EXPECT_THROW(OpenInheritedLink(987, false), DoorError);
  EXPECT_THROW(OpenInheritedLink(-1, false), DoorError);
}

TEST(InheritedLink, DescriptorBecomesNonBlockingAndCloseOnExec) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  auto link = OpenInheritedLink(fds[0], true);
  EXPECT_NE(fcntl(fds[0], F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(fds[0], F_GETFD) & FD_CLOEXEC, 0);
  link->ComClose();
  close(fds[1]);
}

TEST(NoLink, LocalModeSendsNothingAndNeverLosesTheCarrier) {
  auto link = MakeNoLink();
  link->ComSendText("nobody");
  EXPECT_FALSE(link->ComCharsWaiting());
  EXPECT_FALSE(link->ComCarrierLost());
  EXPECT_FALSE(link->IsOpen());
  link->ComClose();
  link->ComClose();
  EXPECT_FALSE(link->ComCarrierLost());
  EXPECT_EQ(link->PollFd(), -1);
}

// Standard input/output: the test puts its own descriptors in place of fds 0 and 1 for
// the length of one check and puts the originals back before asserting anything.
class StdioSwap {
 public:
  StdioSwap(int in, int out) : savedIn_(dup(STDIN_FILENO)), savedOut_(dup(STDOUT_FILENO)) {
    fflush(stdout);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
  }
  ~StdioSwap() {
    dup2(savedIn_, STDIN_FILENO);
    dup2(savedOut_, STDOUT_FILENO);
    close(savedIn_);
    close(savedOut_);
  }

 private:
  int savedIn_;
  int savedOut_;
};

TEST(StdioLink, PipesCarryTheCallerAndEofIsCarrierLoss) {
  int toDoor[2];
  int fromDoor[2];
  ASSERT_EQ(pipe(toDoor), 0);
  ASSERT_EQ(pipe(fromDoor), 0);
  std::string received;
  std::string sent;
  bool lostBeforeEof = true;
  bool lostAfterEof = false;
  int inFlagsBefore = 0;
  int inFlagsOpen = 0;
  int inFlagsClosed = 0;
  {
    StdioSwap swap(toDoor[0], fromDoor[1]);
    inFlagsBefore = fcntl(STDIN_FILENO, F_GETFL);
    auto link = OpenStdioLink();
    inFlagsOpen = fcntl(STDIN_FILENO, F_GETFL);
    WriteAll(toDoor[1], "hi");
    WaitForChars(*link);
    received = ReadChars(*link);
    link->ComSendText("screen");
    link->FlushOutput();
    lostBeforeEof = link->ComCarrierLost();
    close(toDoor[1]);
    lostAfterEof = link->ComCarrierLost();
    link->ComClose();
    inFlagsClosed = fcntl(STDIN_FILENO, F_GETFL);
  }
  EXPECT_EQ(inFlagsClosed, inFlagsBefore);
  sent = ReadAll(fromDoor[0]);
  EXPECT_EQ(received, "hi");
  EXPECT_EQ(sent, "screen");
  EXPECT_FALSE(lostBeforeEof);
  EXPECT_TRUE(lostAfterEof);
  EXPECT_NE(inFlagsOpen & O_NONBLOCK, 0);
  EXPECT_EQ(inFlagsClosed & O_NONBLOCK, 0);
  for (int fd : {toDoor[0], fromDoor[0], fromDoor[1]}) close(fd);
}

TEST(StdioLink, ReaderGoneIsCarrierLoss) {
  int toDoor[2];
  int fromDoor[2];
  ASSERT_EQ(pipe(toDoor), 0);
  ASSERT_EQ(pipe(fromDoor), 0);
  close(fromDoor[0]);
  bool lost = false;
  {
    StdioSwap swap(toDoor[0], fromDoor[1]);
    auto link = OpenStdioLink();
    link->ComSendText("nobody reads this");
    link->FlushOutput();  // EPIPE, with SIGPIPE ignored
    lost = link->ComCarrierLost();
  }
  EXPECT_TRUE(lost);
  for (int fd : {toDoor[0], toDoor[1], fromDoor[1]}) close(fd);
}

TEST(StdioLink, TerminalIsRawWhileOpenAndRestoredOnClose) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  termios open{};
  termios after{};
  std::string received;
  {
    StdioSwap swap(slave, slave);
    auto link = OpenStdioLink();
    tcgetattr(slave, &open);
    WriteAll(master, "\x03\r");  // Ctrl-C is a key, Enter stays CR
    WaitForChars(*link);
    received = ReadChars(*link);
    link->ComClose();
    tcgetattr(slave, &after);
  }
  ExpectRawWithLineSettingsKept(open, before);
  EXPECT_EQ(received, "\x03\r");
  ExpectSameSettings(after, before);
  close(master);
  close(slave);
}

}  // namespace
}  // namespace door
