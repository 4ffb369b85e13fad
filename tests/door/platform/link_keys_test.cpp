// The caller's link reads keys as the door's wait hands them over: escape sequences
// timed by the door's clock and dropped whole on a real socket, and a telnet link that
// negotiates only when asked and answers outside the data; Enter in every form a terminal
// sends it.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/core/caller_keys.h"
#include "door/core/telnet_options.h"
#include "door/platform/links.h"
#include "testing/harness.h"

namespace door {
namespace {

using namespace telnet;

std::string Cmd(uint8_t verb, uint8_t option) {
  return std::string{static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

constexpr uint8_t kTerminalType = 24;

// The door's clock times the bytes on a real socket: the Escape key, three seconds, then
// "a" gives "a".
TEST(EscapeSequenceFilterLinkTest, ALetterLongAfterALoneEscapeReachesThePrompt) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  testing::VirtualClock clock(WallTime{2026, 3, 10, 14, 0, 0, 0});
  std::unique_ptr<CallerLink> link = OpenInheritedLink(fds[0], /*telnet=*/false);
  ASSERT_NE(link->Keys(), nullptr);
  link->Keys()->UseTimer([&clock] { return clock.MonotonicMs(); });
  ASSERT_EQ(write(fds[1], "\x1b", 1), 1);
  EXPECT_FALSE(link->ComCharsWaiting());  // read: a sequence may be coming
  clock.AdvanceMs(3000);
  ASSERT_EQ(write(fds[1], "a", 1), 1);
  pollfd in{link->PollFd(), POLLIN, 0};  // as the door's wait: its poll hands the byte over
  ASSERT_EQ(poll(&in, 1, 10'000), 1);
  link->OnPollEvents(in.revents);
  ASSERT_TRUE(link->ComCharsWaiting());
  EXPECT_EQ(link->ComReadChar(), 'a');
  link->ComClose();
  close(fds[1]);
}

// Over a real socket: an arrow key sent before a letter reaches nothing but the letter.
TEST(EscapeSequenceFilterLinkTest, AnArrowKeyNeverReachesThePromptAsALetter) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  std::unique_ptr<CallerLink> link = OpenInheritedLink(fds[0], /*telnet=*/false);
  const std::string sent = "\x1b[Dy";
  ASSERT_EQ(write(fds[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  std::string got;
  // The bytes are in the socket already; the bound only stops a link that never reads.
  for (int tries = 0; tries < 30'000 && got.size() < 1; ++tries) {
    while (link->ComCharsWaiting()) got.push_back(static_cast<char>(link->ComReadChar()));
    if (got.empty()) usleep(1000);
  }
  EXPECT_EQ(got, "y");
  link->ComClose();
  close(fds[1]);
}

// On the link: the requests go out before the first text, the client's commands are
// answered at once and never reach the keys.
TEST(TelnetLinkTest, NegotiatesOnlyWhenAskedAndAnswersOutsideTheData) {
  for (const bool negotiate : {false, true}) {
    SCOPED_TRACE(negotiate ? "negotiating" : "silent");
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::unique_ptr<CallerLink> link = OpenInheritedLink(fds[0], /*telnet=*/true, negotiate);
    link->ComSendText("hi");
    link->FlushOutput();
    const std::string client = Cmd(kDo, kEcho) + "x" + Cmd(kDo, kTerminalType) + "y";
    ASSERT_EQ(write(fds[1], client.data(), client.size()), static_cast<ssize_t>(client.size()));
    std::string keys;
    while (link->ComCharsWaiting()) keys += static_cast<char>(link->ComReadChar());
    EXPECT_EQ(keys, "xy");
    link->DrainOutput(1000);
    std::string sent(64, '\0');
    const ssize_t got = read(fds[1], sent.data(), sent.size());
    ASSERT_GT(got, 0);
    sent.resize(static_cast<size_t>(got));
    TelnetNegotiator expected;
    EXPECT_EQ(sent, negotiate ? expected.Start() + "hi" + Cmd(kWont, kTerminalType) : "hi");
    link->ComClose();
    close(fds[1]);
  }
}

// Enter as terminals send it reaches every prompt as one CR: a lone LF (a telnet client in
// line mode, a raw socket client), CR LF and CR NUL, also when a read falls between the
// CR and what follows it; on a telnet line and on a raw one. Each element of `reads`
// arrives on its own and is read by the door before the next is sent.
TEST(LineEndLinkTest, EveryFormOfEnterIsOneCarriageReturn) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    std::vector<std::string> reads;
    std::string keys;
  } cases[] = {
      {"LF alone", {"7\n"}, "7\r"},
      {"CR LF", {"7\r\n"}, "7\r"},
      {"CR NUL", {"7\r\0"s}, "7\r"},
      {"LF LF: two", {"\n\n"}, "\r\r"},
      {"CR CR: two", {"\r\r"}, "\r\r"},
      {"CR CR LF: two", {"\r\r\n"}, "\r\r"},
      {"CR, then LF in the next read", {"7\r", "\n", "8"}, "7\r8"},
      {"CR, then NUL in the next read", {"\r", "\0"s, "\r"}, "\r\r"},
      {"LF in a read of its own", {"7", "\n", "\n"}, "7\r\r"},
      {"LF CR LF: two", {"\n\r\n"}, "\r\r"},
      {"CR, a key, LF: two", {"\rY\n"}, "\rY\r"},
  };
  for (const bool telnet : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(telnet ? "telnet, " : "raw, ") + c.name);
      int fds[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      std::unique_ptr<CallerLink> link = OpenInheritedLink(fds[0], telnet, /*negotiate=*/false);
      std::string keys;
      for (const std::string& read : c.reads) {
        ASSERT_EQ(write(fds[1], read.data(), read.size()), static_cast<ssize_t>(read.size()));
        pollfd in{link->PollFd(), POLLIN, 0};  // as the door's wait: its poll hands it over
        ASSERT_EQ(poll(&in, 1, 10'000), 1);
        link->OnPollEvents(in.revents);
        while (link->ComCharsWaiting()) keys += static_cast<char>(link->ComReadChar());
      }
      EXPECT_EQ(keys, c.keys);
      link->ComClose();
      close(fds[1]);
    }
  }
}

}  // namespace
}  // namespace door
