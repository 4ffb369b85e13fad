// The caller's function and cursor keys are dropped whole, even split over reads, and
// never reach a prompt as letters.
#include "door/caller_keys.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/link.h"

namespace door {
namespace {

struct Case {
  const char* name;
  std::string in;
  std::string out;
};

class EscapeSequenceFilterTest : public ::testing::TestWithParam<Case> {};

TEST_P(EscapeSequenceFilterTest, WholeAndSplitAtEveryByte) {
  const Case& c = GetParam();
  {
    EscapeSequenceFilter filter;
    std::string out;
    filter.Feed(c.in, out);
    EXPECT_EQ(out, c.out) << "fed whole";
  }
  EscapeSequenceFilter filter;
  std::string out;
  for (char byte : c.in) filter.Feed(std::string_view(&byte, 1), out);
  EXPECT_EQ(out, c.out) << "fed a byte at a time";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EscapeSequenceFilterTest,
    ::testing::Values(Case{"plain", "aB1 \r", "aB1 \r"},
                      Case{"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", ""},
                      Case{"arrow_between_keys", "y\x1b[Ay", "yy"},
                      Case{"ctrl_arrow_with_parameters", "a\x1b[1;5Cb", "ab"},
                      Case{"function_keys", "\x1bOP\x1b[11~\x1b[24~", ""},
                      Case{"home_end", "\x1b[H\x1b[F\x1bOH", ""}, Case{"meta_key", "\x1bxq", "q"},
                      Case{"escape_then_enter", "\x1b\r", "\r"},
                      Case{"double_escape_then_arrow", "\x1b\x1b[A1", "1"},
                      Case{"sequence_cut_by_enter", "\x1b[1\rN", "\rN"},
                      // After 32 bytes without a final byte it is not a key: the rest
                      // is the caller's typing again.
                      Case{"overlong_sequence_gives_up", "\x1b[" + std::string(40, '1') + "Y",
                           std::string(8, '1') + "Y"},
                      Case{"byte_255_and_high_bytes", "\xff\x81", "\xff\x81"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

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

}  // namespace
}  // namespace door
