// The caller's function and cursor keys are dropped whole, even split over reads, and
// never reach a prompt as letters; a lone Escape ends after a short time, so the next
// key counts; cursor position reports are kept for the door.
#include "door/core/caller_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace door {
namespace {

std::string Printable(std::string_view bytes) {
  std::string shown;
  for (char c : bytes) shown += c == '\x1b' ? std::string("ESC") : std::string(1, c);
  return shown;
}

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

// The caller's key reader (the filter, then the line ends and the character set) gives the
// same keys however the reads cut the bytes: its shortcut for reads without an Escape must
// not take the rest of a sequence that an earlier read began for typing.
TEST_P(EscapeSequenceFilterTest, TheKeyReaderGivesTheSameKeysWhereverTheReadsAreCut) {
  const Case& c = GetParam();
  for (size_t cut = 0; cut <= c.in.size(); ++cut) {
    CallerKeyReader reader;
    std::string out;
    reader.Feed(std::string_view(c.in).substr(0, cut), out);
    reader.Feed(std::string_view(c.in).substr(cut), out);
    EXPECT_EQ(out, c.out) << "cut after " << cut << " bytes";
  }
  CallerKeyReader reader;
  std::string out;
  for (char byte : c.in) reader.Feed(std::string_view(&byte, 1), out);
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
                      // After 64 bytes without a final byte it is not a key: the rest
                      // is the caller's typing again.
                      Case{"overlong_sequence_gives_up", "\x1b[" + std::string(72, '1') + "Y",
                           std::string(8, '1') + "Y"},
                      // Device attributes answers are no keys, however long.
                      Case{"device_attributes",
                           "a\x1b[?1;2c\x1b[=67;84;101;114;109;1;332cb"
                           "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28;29;42cc",
                           "abc"},
                      Case{"byte_255_and_high_bytes", "\xff\x81", "\xff\x81"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Bytes read at given times (ms): a sequence is over once its next byte is late.
struct TimedCase {
  const char* name;
  std::vector<std::pair<int64_t, std::string>> reads;
  std::string out;
};

TEST(EscapeSequenceFilterTimingTest, ALateByteEndsASequenceAndCountsAsAKey) {
  const TimedCase cases[] = {
      {"lone_escape_then_a_letter_much_later", {{0, "\x1b"}, {3000, "a"}}, "a"},
      {"lone_escape_then_a_letter_just_late", {{0, "\x1b"}, {101, "a"}}, "a"},
      {"meta_key_within_the_time", {{0, "\x1b"}, {100, "a"}}, ""},
      {"arrow_split_over_reads_in_time", {{0, "\x1b"}, {40, "["}, {80, "A"}, {90, "y"}}, "y"},
      {"sequence_begun_by_hand_then_left", {{0, "\x1b["}, {2000, "b"}}, "b"},
      {"escape_pressed_twice_then_a_key", {{0, "\x1b"}, {500, "\x1b"}, {900, "c"}}, "c"},
      {"an_arrow_after_a_lone_escape", {{0, "\x1b"}, {700, "\x1b[Dd"}}, "d"},
  };
  for (const TimedCase& c : cases) {
    EscapeSequenceFilter filter;
    std::string out;
    for (const auto& [ms, bytes] : c.reads) filter.Feed(bytes, ms, out);
    EXPECT_EQ(out, c.out) << c.name;
  }
}

TEST(EscapeSequenceFilterTest, CursorPositionReportsAreKeptNotTyped) {
  EscapeSequenceFilter filter;
  std::string out;
  filter.Feed("x\x1b[12;", out);
  EXPECT_FALSE(filter.TakeCursorReport());
  filter.Feed("34Ry", out);
  EXPECT_EQ(out, "xy");
  const std::optional<CursorReport> report = filter.TakeCursorReport();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->row, 12);
  EXPECT_EQ(report->col, 34);
  EXPECT_FALSE(filter.TakeCursorReport()) << "a report is taken once";
  for (const char* notReport : {"\x1b[12R", "\x1b[;5R", "\x1b[1;2;3R", "\x1b[?1;2R"}) {
    filter.Feed(notReport, out);
    EXPECT_FALSE(filter.TakeCursorReport()) << Printable(notReport);
  }
  EXPECT_EQ(out, "xy");
}

// The /AUTO probe asks three questions in one go: the answers are kept in order, device
// attributes apart, and only the answers to the latest question count.
TEST(EscapeSequenceFilterTest, AnswersAreKeptInOrderAndForgottenOnRequest) {
  EscapeSequenceFilter filter;
  std::string out;
  filter.Feed("\x1b[1;3R\x1b[=67;84;101;114;109;1;332c\x1b[30;100R", out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(filter.TakeDeviceAttributes(), "=67;84;101;114;109;1;332");
  EXPECT_FALSE(filter.TakeDeviceAttributes()) << "an answer is taken once";
  std::optional<CursorReport> first = filter.TakeCursorReport();
  std::optional<CursorReport> second = filter.TakeCursorReport();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->col, 3);
  EXPECT_EQ(second->row, 30);
  EXPECT_EQ(second->col, 100);
  // Which reports came after the attributes answer: they answer a later question.
  EXPECT_FALSE(first->afterAttributes);
  EXPECT_TRUE(second->afterAttributes);
  EXPECT_FALSE(filter.TakeCursorReport());

  // A bare ESC [ c is the question, not an answer; a flood of reports keeps the latest.
  filter.Feed("\x1b[c", out);
  EXPECT_FALSE(filter.TakeDeviceAttributes());
  for (int row = 1; row <= 10; ++row) filter.Feed("\x1b[" + std::to_string(row) + ";1R", out);
  for (size_t n = 0; n < EscapeSequenceFilter::kKeptReports; ++n) {
    const std::optional<CursorReport> report = filter.TakeCursorReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->row, static_cast<int>(10 - EscapeSequenceFilter::kKeptReports + 1 + n));
  }
  EXPECT_FALSE(filter.TakeCursorReport());

  filter.Feed("\x1b[5;5R\x1b[?6c", out);
  filter.ForgetAnswers();
  EXPECT_FALSE(filter.TakeCursorReport());
  EXPECT_FALSE(filter.TakeDeviceAttributes());
  EXPECT_EQ(out, "");

  // The first attributes answer to a question counts; a second one is ignored.
  filter.Feed("\x1b[?6c\x1b[?1;2c", out);
  EXPECT_EQ(filter.TakeDeviceAttributes(), "?6");
  EXPECT_FALSE(filter.TakeDeviceAttributes());
}

}  // namespace
}  // namespace door
